#include "fretboard/neckcontrols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <vector>

namespace quorvel::fretboard {
namespace {

struct Place {
    const char* name;
    int left, top, width, height;
};
struct Box {
    int left, top, width, height;
    int cx() const { return left + width / 2; }
    int cy() const { return top + height / 2; }
};

// The neck as laid out: per kind of control, strings 1 to 6.
const std::array<std::array<Place, 6>, 5> kMarkersAndZones = {{
    {{{"E", 960, 2265, 270, 270}, {"A", 945, 2055, 270, 270}, {"D", 945, 1845, 270, 270}, {"G", 945, 1650, 270, 270}, {"B", 945, 1455, 270, 270}, {"ehigh", 945, 1260, 270, 270}}},
    {{{"Eopen", 1575, 2265, 300, 300}, {"Aopen", 1575, 2070, 300, 300}, {"Dopen", 1575, 1860, 300, 300}, {"Gopen", 1575, 1665, 300, 300}, {"Bopen", 1575, 1455, 300, 300}, {"eHighopen", 1575, 1245, 300, 300}}},
    {{{"eXb", 1275, 2220, 300, 300}, {"aXb", 1275, 2025, 300, 300}, {"dXb", 1275, 1845, 300, 300}, {"gXb", 1275, 1650, 300, 300}, {"bXb", 1275, 1440, 300, 300}, {"ehighXb", 1275, 1245, 300, 300}}},
    {{{"eX", 1185, 2310, 360, 225}, {"aX", 1170, 2130, 390, 210}, {"dX", 1200, 1905, 360, 240}, {"gX", 1215, 1710, 360, 210}, {"bX", 1200, 1485, 360, 225}, {"ehighX", 1230, 1260, 360, 240}}},
    {{{"EO", 1515, 2310, 375, 210}, {"AO", 1515, 2100, 375, 210}, {"D0", 1530, 1905, 345, 210}, {"GO", 1545, 1710, 300, 210}, {"BO", 1545, 1500, 330, 210}, {"highEO", 1560, 1260, 390, 255}}},
}};
enum Row { kDot, kOpenMarker, kMuteMarker, kMuteZone, kOpenZone };
const std::array<NeckKind, 5> kRowKinds = {NeckKind::Dot, NeckKind::OpenMarker, NeckKind::MuteMarker, NeckKind::MuteZone, NeckKind::OpenZone};

// Fret zones: per fret 1 to 20, strings 1 to 6.
const std::array<std::array<Box, 6>, 20> kFretZones = {{
    {{{1890, 2310, 915, 210}, {1890, 2100, 915, 210}, {1875, 1905, 915, 210}, {1845, 1710, 915, 210}, {1860, 1500, 915, 210}, {1965, 1260, 825, 255}}},
    {{{2805, 2325, 750, 180}, {2805, 2115, 750, 180}, {2790, 1920, 750, 180}, {2760, 1710, 750, 180}, {2790, 1515, 750, 180}, {2775, 1260, 705, 240}}},
    {{{3480, 2295, 750, 240}, {3480, 2085, 750, 240}, {3480, 1890, 750, 240}, {3450, 1695, 750, 240}, {3480, 1485, 750, 240}, {3510, 1230, 750, 285}}},
    {{{4215, 2295, 645, 240}, {4215, 2085, 645, 240}, {4200, 1890, 645, 240}, {4170, 1695, 645, 240}, {4200, 1485, 645, 240}, {4230, 1230, 645, 285}}},
    {{{4860, 2295, 630, 240}, {4860, 2085, 630, 240}, {4845, 1890, 630, 240}, {4815, 1695, 630, 240}, {4845, 1485, 630, 240}, {4890, 1230, 630, 285}}},
    {{{5490, 2310, 600, 240}, {5490, 2100, 600, 240}, {5475, 1890, 600, 240}, {5460, 1695, 600, 240}, {5490, 1485, 600, 240}, {5520, 1230, 600, 285}}},
    {{{6075, 2325, 555, 210}, {6090, 2100, 555, 210}, {6075, 1920, 555, 210}, {6030, 1725, 555, 210}, {6075, 1515, 555, 210}, {6120, 1230, 555, 285}}},
    {{{6630, 2280, 540, 240}, {6630, 2085, 540, 240}, {6630, 1890, 540, 240}, {6600, 1695, 540, 240}, {6630, 1485, 540, 240}, {6690, 1215, 540, 300}}},
    {{{7200, 2310, 480, 225}, {7200, 2100, 480, 225}, {7170, 1905, 480, 225}, {7155, 1710, 480, 225}, {7185, 1500, 480, 225}, {7230, 1215, 480, 300}}},
    {{{7650, 2295, 510, 240}, {7650, 2085, 510, 240}, {7635, 1875, 510, 240}, {7635, 1695, 510, 240}, {7650, 1485, 510, 240}, {7710, 1230, 510, 285}}},
    {{{8205, 2295, 420, 240}, {8205, 2085, 420, 240}, {8190, 1890, 420, 240}, {8160, 1695, 420, 240}, {8190, 1485, 420, 240}, {8235, 1230, 420, 285}}},
    {{{8640, 2310, 375, 240}, {8640, 2100, 375, 240}, {8625, 1905, 375, 240}, {8595, 1710, 375, 240}, {8625, 1500, 375, 240}, {8670, 1245, 375, 285}}},
    {{{9045, 2295, 405, 240}, {9045, 2085, 405, 240}, {9030, 1890, 405, 240}, {9000, 1695, 405, 240}, {9030, 1485, 405, 240}, {9060, 1230, 405, 285}}},
    {{{9480, 2295, 315, 240}, {9480, 2085, 315, 240}, {9465, 1890, 315, 240}, {9435, 1695, 315, 240}, {9465, 1485, 315, 240}, {9510, 1230, 315, 285}}},
    {{{9840, 2280, 330, 240}, {9840, 2070, 330, 240}, {9825, 1875, 330, 240}, {9795, 1680, 330, 240}, {9840, 1455, 330, 240}, {9870, 1230, 330, 270}}},
    {{{10185, 2295, 315, 225}, {10185, 2085, 315, 225}, {10170, 1890, 315, 225}, {10140, 1695, 315, 225}, {10170, 1485, 315, 225}, {10215, 1245, 315, 255}}},
    {{{10545, 2280, 345, 240}, {10545, 2070, 345, 240}, {10515, 1875, 345, 240}, {10470, 1680, 345, 240}, {10515, 1470, 345, 240}, {10560, 1230, 345, 270}}},
    {{{10920, 2280, 240, 255}, {10920, 2070, 240, 255}, {10890, 1875, 240, 255}, {10860, 1680, 240, 255}, {10890, 1470, 240, 255}, {10935, 1245, 240, 270}}},
    {{{11175, 2295, 270, 240}, {11175, 2085, 270, 240}, {11160, 1890, 270, 240}, {11130, 1695, 270, 240}, {11160, 1485, 270, 240}, {11205, 1245, 270, 270}}},
    {{{11445, 2295, 315, 225}, {11445, 2085, 315, 225}, {11430, 1905, 315, 225}, {11400, 1710, 315, 225}, {11430, 1500, 315, 225}, {11475, 1245, 315, 270}}},
}};
const std::array<std::string, 6> kFretZonePrefixes = {"e", "a", "d", "g", "b", "highE"};
const std::array<int, 20> kFretLeft = {2235, 3000, 3735, 4440, 5070, 5685, 6270, 6810, 7335, 7815,
                                       8280, 8715, 9120, 9510, 9870, 10215, 10575, 10905, 11175, 11475};

Box box(const Place& p) { return {p.left, p.top, p.width, p.height}; }
const Place& place(Row row, int s) { return kMarkersAndZones[row][s - 1]; }
std::string fretZone(int s, int f) { return kFretZonePrefixes[s - 1] + std::to_string(f); }

NeckMarkers noMarkers()
{
    NeckMarkers m;
    m.fill({.dot = false, .dotLeft = 0, .open = false, .mute = false});
    return m;
}
NeckMarkers withDot(int s, int f, NeckMarkers m = noMarkers())
{
    m[s] = {.dot = true, .dotLeft = kFretLeft[f - 1], .open = false, .mute = false};
    return m;
}
NeckMarkers withMute(int s, NeckMarkers m = noMarkers())
{
    m[s] = {.dot = false, .dotLeft = 0, .open = false, .mute = true};
    return m;
}

std::string hit(int x, int y, const NeckMarkers& m = {})
{
    const NeckControl* c = neckHitTest(x, y, m);
    return c ? c->name : "none";
}

TEST(NeckLayout, EveryControlAsLaidOut)
{
    std::set<std::string> names;
    for (const auto& c : neckControls())
        names.insert(c.name);
    EXPECT_EQ(names.size(), neckControls().size());
    EXPECT_EQ(neckControls().size(), 2u + 6u * 25u);

    for (int s = 1; s <= 6; ++s) {
        for (int row = kDot; row <= kOpenZone; ++row) {
            const Place& p = place(Row(row), s);
            const NeckControl* c = neckControl(p.name);
            ASSERT_NE(c, nullptr) << p.name;
            EXPECT_EQ(c->kind, kRowKinds[row]) << p.name;
            EXPECT_EQ(c->string, s) << p.name;
            EXPECT_EQ(c->fret, 0) << p.name;
            EXPECT_EQ(c->rect, (TwipsRect{p.left, p.top, p.width, p.height})) << p.name;
        }
        for (int f = 1; f <= 20; ++f) {
            const Box& b = kFretZones[f - 1][s - 1];
            const NeckControl* c = neckControl(fretZone(s, f));
            ASSERT_NE(c, nullptr) << fretZone(s, f);
            EXPECT_EQ(c->kind, NeckKind::FretZone);
            EXPECT_EQ(c->string, s);
            EXPECT_EQ(c->fret, f);
            EXPECT_EQ(c->rect, (TwipsRect{b.left, b.top, b.width, b.height})) << fretZone(s, f);
        }
    }
    EXPECT_EQ(neckControl("lblQuorvel")->rect, (TwipsRect{2220, 1050, 6030, 270}));
    EXPECT_EQ(neckControl("lblLinktosite")->rect, (TwipsRect{7755, 1050, 2085, 270}));
    for (const char* absent : {"DO", "eHighO", "highEO0", "highE0", "ehigh1", "e21", "E1", ""})
        EXPECT_EQ(neckControl(absent), nullptr) << absent;
}

TEST(NeckHitTest, CentreOfEveryFretZone)
{
    for (int s = 1; s <= 6; ++s)
        for (int f = 1; f <= 20; ++f) {
            const Box& b = kFretZones[f - 1][s - 1];
            const NeckControl* c = neckHitTest(b.cx(), b.cy(), NeckMarkers{});
            ASSERT_NE(c, nullptr) << fretZone(s, f);
            EXPECT_EQ(c->name, fretZone(s, f));
            EXPECT_EQ(c->kind, NeckKind::FretZone);
            EXPECT_EQ(c->string, s);
            EXPECT_EQ(c->fret, f);
        }
}

TEST(NeckHitTest, MuteAndOpenColumns)
{
    for (int s = 1; s <= 6; ++s) {
        const Box mute = box(place(kMuteZone, s));
        const Box open = box(place(kOpenZone, s));
        // A hidden marker takes no clicks: the zone beneath does.
        EXPECT_EQ(hit(mute.cx(), mute.cy(), noMarkers()), place(kMuteZone, s).name);
        EXPECT_EQ(hit(open.cx(), open.cy(), noMarkers()), place(kOpenZone, s).name);
        // Shown, the open marker is in front on every string.
        EXPECT_EQ(hit(open.cx(), open.cy()), place(kOpenMarker, s).name);
        // The shown mute marker is in front on strings 1 to 5 and behind the zone on the high e.
        EXPECT_EQ(hit(mute.cx(), mute.cy(), withMute(s)), s < 6 ? place(kMuteMarker, s).name : "ehighX");
    }
}

TEST(NeckHitTest, MuteZoneInFrontOfOpenZone)
{
    for (int s = 1; s <= 6; ++s) {
        const Box mute = box(place(kMuteZone, s));
        const Box open = box(place(kOpenZone, s));
        const int x = (open.left + mute.left + mute.width) / 2;
        ASSERT_LT(open.left, mute.left + mute.width) << s;
        EXPECT_EQ(hit(x, open.cy(), noMarkers()), place(kMuteZone, s).name) << s;
        EXPECT_EQ(hit(mute.left + mute.width, open.cy(), noMarkers()), place(kOpenZone, s).name) << s;
    }
}

// The middle of the overlap of two boxes, if they overlap.
std::optional<std::pair<int, int>> overlap(const Box& a, const Box& b)
{
    const int l = std::max(a.left, b.left), r = std::min(a.left + a.width, b.left + b.width);
    const int t = std::max(a.top, b.top), bt = std::min(a.top + a.height, b.top + b.height);
    if (l >= r || t >= bt)
        return std::nullopt;
    return std::pair{(l + r) / 2, (t + bt) / 2};
}

TEST(NeckHitTest, LowerRowInFrontWhereNeighbouringStringsOverlap)
{
    int overlaps = 0;
    for (int s = 1; s <= 5; ++s) {
        for (int f = 1; f <= 20; ++f)
            if (auto p = overlap(kFretZones[f - 1][s - 1], kFretZones[f - 1][s])) {
                ++overlaps;
                EXPECT_EQ(hit(p->first, p->second), fretZone(s, f)) << "fret " << f << " strings " << s << "/" << s + 1;
            }
        for (Row row : {kMuteZone, kOpenZone})
            if (auto p = overlap(box(place(row, s)), box(place(row, s + 1)))) {
                ++overlaps;
                EXPECT_EQ(hit(p->first, p->second, noMarkers()), place(row, s).name);
            }
    }
    EXPECT_GT(overlaps, 0); // the loop above checked real overlaps
    // Spot checks at fret 3, where every pair of rows overlaps.
    EXPECT_EQ(hit(3800, 2310), "e3");
    EXPECT_EQ(hit(3800, 2100), "a3");
    EXPECT_EQ(hit(3800, 1500), "b3");
}

TEST(NeckHitTest, ShownMarkersTakeTheirArea)
{
    // Strings 1 to 5: a shown dot over its own fret zone takes the click.
    for (int s = 1; s <= 5; ++s)
        for (int f = 1; f <= 20; ++f) {
            const Place& dot = place(kDot, s);
            const int x = kFretLeft[f - 1] + dot.width / 2, y = dot.top + dot.height / 2;
            EXPECT_EQ(hit(x, y, withDot(s, f)), dot.name) << s << " fret " << f;
            EXPECT_EQ(neckHitTest(x, y, withDot(s, f))->kind, NeckKind::Dot);
            // The dot moved: its place as laid out takes nothing.
            EXPECT_EQ(hit(dot.left + 10, y, withDot(s, f)), "none");
        }
    // The high e's dot lies behind the zones: over its centre the zone of its own fret takes the click.
    for (int f = 1; f <= 20; ++f)
        EXPECT_EQ(hit(kFretLeft[f - 1] + 135, 1260 + 135, withDot(6, f)), fretZone(6, f)) << f;
}

TEST(NeckHitTest, HighEDotAndMuteMarkerTakeOnlyWhatNoZoneCovers)
{
    // Between highE18 and highE19 lies a gap on the wire that the dot at fret 19 covers.
    EXPECT_EQ(hit(11190, 1400, withDot(6, 19)), "ehigh");
    EXPECT_EQ(hit(11190, 1400, noMarkers()), "none");
    // Above the mute zone the strip 1245 to 1260 belongs to the mute marker alone.
    EXPECT_EQ(hit(1400, 1250, withMute(6)), "ehighXb");
    EXPECT_EQ(hit(1400, 1250, noMarkers()), "none");
    // The lower edge of the high e's dot lies under the B string's zone.
    EXPECT_EQ(hit(5200, 1520, withDot(6, 5)), "b5");
}

TEST(NeckHitTest, ChoicesInTheFewTwipOverlaps)
{
    const NeckMarkers none = noMarkers();
    // Neighbouring fret zones of one row: the one further left.
    EXPECT_EQ(hit(3500, 2400, none), "e2");
    EXPECT_EQ(hit(3500, 2400 - 210, none), "a2");
    // Open zone and fret zone 1: the open zone.
    EXPECT_EQ(hit(1865, 1600, none), "BO");
    // A shown marker over a neighbouring string's zone: the marker.
    EXPECT_EQ(hit(1400, 1725, withMute(5)), "bXb");
    EXPECT_EQ(hit(1400, 1725, none), "gX");
    // Two shown markers of neighbouring strings: the lower row's.
    EXPECT_EQ(hit(1700, 2300), "Eopen");
    EXPECT_EQ(hit(1700, 2300 + 300, NeckMarkers{}), "none");
}

TEST(NeckHitTest, TitleLabelsInFrontOfTheHighERow)
{
    const std::vector<std::tuple<int, int, std::string>> cases = {
        {3000, 1300, "lblQuorvel"},    // over highE2
        {6800, 1230, "lblQuorvel"},    // over highE8, whose top is 1215
        {8000, 1300, "lblLinktosite"}, // where both labels lie, the site link
        {9000, 1300, "lblLinktosite"}, // over highE13
        {9839, 1300, "lblLinktosite"},
        {9900, 1300, "highE15"},       // right of the labels
        {2100, 1300, "highE1"},        // left of the labels
        {3000, 1320, "highE2"},        // just below the labels
        {5000, 1100, "lblQuorvel"},    // above the neck
        {5000, 1049, "none"},
    };
    for (const auto& [x, y, name] : cases)
        EXPECT_EQ(hit(x, y), name) << x << "," << y;
}

TEST(NeckHitTest, GapsAndOutside)
{
    const std::vector<std::pair<int, int>> points = {
        {7185, 2400},   // wire between e8 and e9
        {7170, 2400},   // the first twip after e8
        {11190, 1400},  // wire between highE18 and highE19
        {0, 0}, {-15, 2400}, {1000, 2400}, {11790, 1300}, {12000, 2400}, {5000, 2535}, {5000, 3000},
        {4680, 4500},   // the option buttons below take no neck clicks
        {100000, 100000}};
    for (auto [x, y] : points)
        EXPECT_EQ(hit(x, y), "none") << x << "," << y;
    EXPECT_EQ(hit(7169, 2400), "e8");
    EXPECT_EQ(hit(7200, 2400), "e9");
}

TEST(NeckBand, HoldsEveryZoneAndMarkerAndNothingMore)
{
    EXPECT_EQ(neckBand(), (TwipsRect{1170, 1215, 11790 - 1170, 2565 - 1215}));
    const TwipsRect band = neckBand();
    auto inside = [&](const TwipsRect& r) {
        return r.left >= band.left && r.top >= band.top && r.left + r.width <= band.left + band.width
               && r.top + r.height <= band.top + band.height;
    };
    for (const NeckControl& c : neckControls()) {
        if (c.kind == NeckKind::TitleLabel) {
            EXPECT_FALSE(inside(c.rect)) << c.name << " only reaches into the band";
        } else if (c.kind == NeckKind::Dot) {
            for (int left : kFretLeft)
                EXPECT_TRUE(inside({left, c.rect.top, c.rect.width, c.rect.height})) << c.name << " at " << left;
        } else {
            EXPECT_TRUE(inside(c.rect)) << c.name;
        }
    }
    // Every click the hit test gives to a neck control lands in the band.
    const NeckMarkers all = [] {
        NeckMarkers m;
        m.fill({.dot = true, .dotLeft = kFretLeft[19], .open = true, .mute = true});
        return m;
    }();
    for (int y = 0; y < 3000; y += 15) {
        for (int x = 0; x < 12500; x += 15) {
            const NeckControl* c = neckHitTest(x, y, all);
            if (c && c->kind != NeckKind::TitleLabel) {
                EXPECT_TRUE(inside({x, y, 1, 1})) << c->name << " at " << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace quorvel::fretboard
