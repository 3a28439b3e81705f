#pragma once
#include "platform/perstring.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::fretboard {

// A rectangle in twips inside `picture1`; it holds its left and top edges, not its right and bottom.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
    bool operator==(const TwipsRect&) const = default;
};

enum class NeckKind { TitleLabel, Dot, OpenMarker, MuteMarker, MuteZone, OpenZone, FretZone };

struct NeckControl {
    std::string name;
    NeckKind kind;
    int string; // 1..6; 0 for a title label
    int fret;   // 1..20 for a fret zone, else 0
    TwipsRect rect; // as laid out; a dot's Left moves at run time
};

// Every control that can take a click on the neck, the two title labels included, front to back.
// Widgets created in the reverse of this order stack the same way.
const std::vector<NeckControl>& neckControls();

// The control of that name, or nullptr.
const NeckControl* neckControl(std::string_view name);

// Which markers of one string are shown, and where its dot stands. Zones and title labels are
// always shown. The default is the state as laid out: only the open marker shown.
struct StringMarkers {
    bool dot = false;
    int dotLeft = 0; // read only while the dot is shown
    bool open = true;
    bool mute = false;
};
using NeckMarkers = PerString<StringMarkers>;

// The control that takes a click at (x, y) in twips inside `picture1`, or nullptr where no
// neck control or title label lies.
const NeckControl* neckHitTest(int x, int y, const NeckMarkers& markers);

// The smallest rectangle that holds every zone and marker of the neck, a dot at any fret
// included; the title labels reach into it from above.
TwipsRect neckBand();

} // namespace quorvel::fretboard
