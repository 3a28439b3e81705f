/*
 * Holds the fixed layout, in twips, of every clickable neck control and builds it once into a
 * front-to-back list. That list answers lookups by name, hit tests and the band that holds the
 * neck. Each control is tagged with a layer and the list is stable-sorted by layer, so push order
 * decides within a layer; the tags are then dropped. A hit test walks the list front to back,
 * skips markers the given NeckMarkers hide and moves each dot to its current left, so the first
 * match is the frontmost shown control.
 */
#include "fretboard/neckcontrols.h"

#include "neckview/necklayout.h"

#include <algorithm>
#include <array>
#include <climits>

namespace quorvel::fretboard {
namespace {

// Twenty fret zones per string; fret f sits at index f - 1 of StringRow::frets.
constexpr int kFretZones = 20;

// One string's row of the neck: names and places as laid out.
struct StringRow {
    // Control names as laid out; a fret zone's name is its prefix plus the fret number, e.g. "e1"
    // to "e20" for string 1 and "highE1" to "highE20" for string 6.
    std::string_view dot, openMarker, muteMarker, muteZone, openZone, fretZonePrefix;
    // Each rectangle is left, top, width, height.
    TwipsRect dotRect, openMarkerRect, muteMarkerRect, muteZoneRect, openZoneRect;
    std::array<TwipsRect, kFretZones> frets;
};

// Strings 1 (low E, bottom row) to 6 (high e, top row).
constexpr std::array<StringRow, 6> kRows = {{
    {"E", "Eopen", "eXb", "eX", "EO", "e",
     {960, 2265, 270, 270}, {1575, 2265, 300, 300}, {1275, 2220, 300, 300}, {1185, 2310, 360, 225}, {1515, 2310, 375, 210},
     {{{1890, 2310, 915, 210}, {2805, 2325, 750, 180}, {3480, 2295, 750, 240}, {4215, 2295, 645, 240}, {4860, 2295, 630, 240},
       {5490, 2310, 600, 240}, {6075, 2325, 555, 210}, {6630, 2280, 540, 240}, {7200, 2310, 480, 225}, {7650, 2295, 510, 240},
       {8205, 2295, 420, 240}, {8640, 2310, 375, 240}, {9045, 2295, 405, 240}, {9480, 2295, 315, 240}, {9840, 2280, 330, 240},
       {10185, 2295, 315, 225}, {10545, 2280, 345, 240}, {10920, 2280, 240, 255}, {11175, 2295, 270, 240}, {11445, 2295, 315, 225}}}},
    {"A", "Aopen", "aXb", "aX", "AO", "a",
     {945, 2055, 270, 270}, {1575, 2070, 300, 300}, {1275, 2025, 300, 300}, {1170, 2130, 390, 210}, {1515, 2100, 375, 210},
     {{{1890, 2100, 915, 210}, {2805, 2115, 750, 180}, {3480, 2085, 750, 240}, {4215, 2085, 645, 240}, {4860, 2085, 630, 240},
       {5490, 2100, 600, 240}, {6090, 2100, 555, 210}, {6630, 2085, 540, 240}, {7200, 2100, 480, 225}, {7650, 2085, 510, 240},
       {8205, 2085, 420, 240}, {8640, 2100, 375, 240}, {9045, 2085, 405, 240}, {9480, 2085, 315, 240}, {9840, 2070, 330, 240},
       {10185, 2085, 315, 225}, {10545, 2070, 345, 240}, {10920, 2070, 240, 255}, {11175, 2085, 270, 240}, {11445, 2085, 315, 225}}}},
    {"D", "Dopen", "dXb", "dX", "D0", "d",
     {945, 1845, 270, 270}, {1575, 1860, 300, 300}, {1275, 1845, 300, 300}, {1200, 1905, 360, 240}, {1530, 1905, 345, 210},
     {{{1875, 1905, 915, 210}, {2790, 1920, 750, 180}, {3480, 1890, 750, 240}, {4200, 1890, 645, 240}, {4845, 1890, 630, 240},
       {5475, 1890, 600, 240}, {6075, 1920, 555, 210}, {6630, 1890, 540, 240}, {7170, 1905, 480, 225}, {7635, 1875, 510, 240},
       {8190, 1890, 420, 240}, {8625, 1905, 375, 240}, {9030, 1890, 405, 240}, {9465, 1890, 315, 240}, {9825, 1875, 330, 240},
       {10170, 1890, 315, 225}, {10515, 1875, 345, 240}, {10890, 1875, 240, 255}, {11160, 1890, 270, 240}, {11430, 1905, 315, 225}}}},
    {"G", "Gopen", "gXb", "gX", "GO", "g",
     {945, 1650, 270, 270}, {1575, 1665, 300, 300}, {1275, 1650, 300, 300}, {1215, 1710, 360, 210}, {1545, 1710, 300, 210},
     {{{1845, 1710, 915, 210}, {2760, 1710, 750, 180}, {3450, 1695, 750, 240}, {4170, 1695, 645, 240}, {4815, 1695, 630, 240},
       {5460, 1695, 600, 240}, {6030, 1725, 555, 210}, {6600, 1695, 540, 240}, {7155, 1710, 480, 225}, {7635, 1695, 510, 240},
       {8160, 1695, 420, 240}, {8595, 1710, 375, 240}, {9000, 1695, 405, 240}, {9435, 1695, 315, 240}, {9795, 1680, 330, 240},
       {10140, 1695, 315, 225}, {10470, 1680, 345, 240}, {10860, 1680, 240, 255}, {11130, 1695, 270, 240}, {11400, 1710, 315, 225}}}},
    {"B", "Bopen", "bXb", "bX", "BO", "b",
     {945, 1455, 270, 270}, {1575, 1455, 300, 300}, {1275, 1440, 300, 300}, {1200, 1485, 360, 225}, {1545, 1500, 330, 210},
     {{{1860, 1500, 915, 210}, {2790, 1515, 750, 180}, {3480, 1485, 750, 240}, {4200, 1485, 645, 240}, {4845, 1485, 630, 240},
       {5490, 1485, 600, 240}, {6075, 1515, 555, 210}, {6630, 1485, 540, 240}, {7185, 1500, 480, 225}, {7650, 1485, 510, 240},
       {8190, 1485, 420, 240}, {8625, 1500, 375, 240}, {9030, 1485, 405, 240}, {9465, 1485, 315, 240}, {9840, 1455, 330, 240},
       {10170, 1485, 315, 225}, {10515, 1470, 345, 240}, {10890, 1470, 240, 255}, {11160, 1485, 270, 240}, {11430, 1500, 315, 225}}}},
    {"ehigh", "eHighopen", "ehighXb", "ehighX", "highEO", "highE",
     {945, 1260, 270, 270}, {1575, 1245, 300, 300}, {1275, 1245, 300, 300}, {1230, 1260, 360, 240}, {1560, 1260, 390, 255},
     {{{1965, 1260, 825, 255}, {2775, 1260, 705, 240}, {3510, 1230, 750, 285}, {4230, 1230, 645, 285}, {4890, 1230, 630, 285},
       {5520, 1230, 600, 285}, {6120, 1230, 555, 285}, {6690, 1215, 540, 300}, {7230, 1215, 480, 300}, {7710, 1230, 510, 285},
       {8235, 1230, 420, 285}, {8670, 1245, 375, 285}, {9060, 1230, 405, 285}, {9510, 1230, 315, 285}, {9870, 1230, 330, 270},
       {10215, 1245, 315, 255}, {10560, 1230, 345, 270}, {10935, 1245, 240, 270}, {11205, 1245, 270, 270}, {11475, 1245, 315, 270}}}},
}};

// Front to back:
//  - the title labels, in front of everything; where the two overlap the site link is in front,
//    as its caption fills that strip;
//  - the markers that lie in front of the zones, strings 1 to 5 and the high e's open marker;
//  - all zones;
//  - the high e's dot and mute marker, behind the zones.
// Within each layer a lower row on screen (lower string number) is in front of a higher one,
// and within one row a control further left is in front (mute zone, open zone, fret 1 .. 20).
// This settles the few-twip overlaps between neighbouring fret zones, the open zone and
// fret 1, a marker and a neighbouring string's zone, and two neighbouring strings' markers.
enum Layer { kTitles, kFrontMarkers, kZones, kBackMarkers };

// 152 controls in all: the two title labels, then for each of the six strings three markers, two
// zones and twenty fret zones.
std::vector<NeckControl> buildControls()
{
    std::vector<std::pair<Layer, NeckControl>> layered;
    // The site link is pushed first so it stays ahead of the other title label; they overlap from
    // 7755 to 8250 twips, and a point there goes to the link.
    layered.push_back({kTitles, {"lblLinktosite", NeckKind::TitleLabel, 0, 0, {7755, 1050, 2085, 270}}});
    layered.push_back({kTitles, {"lblQuorvel", NeckKind::TitleLabel, 0, 0, {2220, 1050, 6030, 270}}});
    for (int s = 1; s <= 6; ++s) {
        const StringRow& row = kRows[static_cast<std::size_t>(s - 1)];
        // String 6's dot and mute marker go behind every zone; its open marker stays in the front
        // marker layer with the other strings' markers.
        const Layer dotAndMuteLayer = s == 6 ? kBackMarkers : kFrontMarkers;
        layered.push_back({dotAndMuteLayer, {std::string(row.muteMarker), NeckKind::MuteMarker, s, 0, row.muteMarkerRect}});
        layered.push_back({kFrontMarkers, {std::string(row.openMarker), NeckKind::OpenMarker, s, 0, row.openMarkerRect}});
        layered.push_back({dotAndMuteLayer, {std::string(row.dot), NeckKind::Dot, s, 0, row.dotRect}});
        layered.push_back({kZones, {std::string(row.muteZone), NeckKind::MuteZone, s, 0, row.muteZoneRect}});
        layered.push_back({kZones, {std::string(row.openZone), NeckKind::OpenZone, s, 0, row.openZoneRect}});
        for (int f = 1; f <= kFretZones; ++f)
            layered.push_back({kZones, {std::string(row.fretZonePrefix) + std::to_string(f), NeckKind::FretZone, s, f,
                                        row.frets[static_cast<std::size_t>(f - 1)]}});
    }
    // A stable sort keeps push order among equal layers, and that order decides front to back
    // within each layer; Layer values run from kTitles (front) to kBackMarkers (back).
    std::stable_sort(layered.begin(), layered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NeckControl> controls;
    for (auto& entry : layered)
        controls.push_back(std::move(entry.second));
    return controls;
}

// Only the three marker kinds can be hidden; zones and title labels always take part in a hit
// test.
bool shown(const NeckControl& c, const NeckMarkers& markers)
{
    switch (c.kind) {
    case NeckKind::Dot:
        return markers[c.string].dot;
    case NeckKind::OpenMarker:
        return markers[c.string].open;
    case NeckKind::MuteMarker:
        return markers[c.string].mute;
    default:
        return true;
    }
}

} // namespace

const std::vector<NeckControl>& neckControls()
{
    // Built on the first call only; later calls return the same vector, so pointers handed out by
    // neckControl and neckHitTest stay valid.
    static const std::vector<NeckControl> controls = buildControls();
    return controls;
}

const NeckControl* neckControl(std::string_view name)
{
    // Linear search; the first control with that name is returned.
    for (const NeckControl& c : neckControls())
        if (c.name == name)
            return &c;
    return nullptr;
}

const NeckControl* neckHitTest(int x, int y, const NeckMarkers& markers)
{
    // The first shown control that holds the point wins. E.g. the mute markers of strings 1 and 2
    // both span y 2220 to 2325; string 1 was pushed first in the same layer, so it takes the
    // click.
    for (const NeckControl& c : neckControls()) {
        if (!shown(c, markers))
            continue;
        TwipsRect rect = c.rect;
        // Only a dot's left edge moves; its top and size stay as laid out.
        if (c.kind == NeckKind::Dot)
            rect.left = markers[c.string].dotLeft;
        // The right and bottom edges are excluded, so rectangles that share an edge never both
        // match; string 1's fret 1 ends at 2805, where fret 2 begins, so x = 2805 goes to fret 2.
        if (rect.contains(x, y))
            return &c;
    }
    return nullptr;
}

TwipsRect neckBand()
{
    // Starting from the extreme values lets the first rectangle set all four edges.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    auto take = [&](const TwipsRect& r) {
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.left + r.width);
        bottom = std::max(bottom, r.top + r.height);
    };
    for (const NeckControl& c : neckControls()) {
        // The title labels are left out; they reach into the band from above.
        if (c.kind == NeckKind::TitleLabel)
            continue;
        if (c.kind != NeckKind::Dot) {
            take(c.rect);
            continue;
        }
        // A dot is only ever shown at a fret, never at its Left as laid out.
        for (int f = 1; f <= neck::kHighestFret; ++f)
            take({neck::fretleft(f), c.rect.top, c.rect.width, c.rect.height});
    }
    // The edges are turned back into left, top, width and height.
    return {left, top, right - left, bottom - top};
}

} // namespace quorvel::fretboard
