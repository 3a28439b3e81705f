#include "notes.h"

#include <array>
#include <cmath>

namespace soundgen {

namespace {
constexpr std::array<double, 6> kOpenStrings{82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
// Strings 1 to 5 borrow notes above fret 12 from the next string up; only the top string needs more.
constexpr int kTopFret = 12;
constexpr int kTopFretHighString = 20;
} // namespace

double noteFrequency(int string, int fret)
{
    return kOpenStrings.at(static_cast<size_t>(string - 1)) * std::exp2(fret / 12.0);
}

std::vector<NoteFile> noteFiles()
{
    std::vector<NoteFile> files;
    for (int string = 1; string <= 6; ++string) {
        const int top = string == 6 ? kTopFretHighString : kTopFret;
        for (int fret = 0; fret <= top; ++fret)
            files.push_back({std::to_string(string) + "_" + std::to_string(fret) + ".mp3", string, fret,
                             noteFrequency(string, fret)});
    }
    files.push_back({"x.mp3", 0, 0, 0.0});
    return files;
}

} // namespace soundgen
