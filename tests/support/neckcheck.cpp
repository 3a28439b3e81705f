#include "support/neckcheck.h"

#include "neckview/neckview.h"
#include "platform/imagecontrol.h"
#include "platform/perstring.h"

namespace quorvel::test {

std::string shown(NeckView& neck, int s)
{
    const bool dot = neck.dot(s)->isVisibleTo(neck.dot(s)->parentWidget());
    const bool open = neck.openMarker(s)->isVisibleTo(neck.openMarker(s)->parentWidget());
    const bool mute = neck.muteMarker(s)->isVisibleTo(neck.muteMarker(s)->parentWidget());
    if (dot + open + mute != 1)
        return "?";
    return mute ? "x" : open ? "o" : std::to_string(neck.dot(s)->left());
}

std::vector<std::string> markers(NeckView& neck)
{
    std::vector<std::string> out;
    for (int s = 1; s <= kStrings; ++s)
        out.push_back(shown(neck, s));
    return out;
}

} // namespace quorvel::test
