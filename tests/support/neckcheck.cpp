/*
 * Test helpers for the neck: settleStartUp moves the rig's clock on by 1000 so the start-up
 * loaders finish, then clears the logs. StartedNeck builds a rig and settles it, and shown and
 * markers read the marker each string displays.
 */
#include "support/neckcheck.h"

#include "chart/chartcontrol.h"
#include "chart/chartpanel.h"
#include "fretboard/fretboard.h"
#include "neckview/neckview.h"
#include "platform/imagecontrol.h"
#include "platform/perstring.h"
#include "sound/soundengine.h"

namespace quorvel::test {

void settleStartUp(Rig& rig)
{
    rig.clock.advance(1000);
    rig.audio.clearLog();
    rig.chartLog().clear();
}

// Members are built in declaration order, rig first, so rig.window() exists before the references
// bind.
StartedNeck::StartedNeck()
    : w(rig.window()), sound(w.sound()), neck(w.neck()), board(w.fretboard())
{
    settleStartUp(rig);
}

std::string shown(NeckView& neck, int s)
{
    const bool dot = !neck.dot(s)->isHidden();
    const bool open = !neck.openMarker(s)->isHidden();
    const bool mute = !neck.muteMarker(s)->isHidden();
    // Counts the markers shown: none, or two or more, gives "?".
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
