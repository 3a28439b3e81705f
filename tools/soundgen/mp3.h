#pragma once
#include "pluck.h"

#include <vector>

namespace soundgen {

// A whole MP3 file holding the audio; throws std::runtime_error when LAME refuses.
std::vector<unsigned char> encodeMp3(const Audio& audio);

} // namespace soundgen
