/*
 * Tests the custom-chord rules. customNameRefusal decides which typed names are refused, and
 * tabname and checkSave turn the six fret texts into a row. checkSave also sets the order in which
 * name refusals and table-state refusals come. saveChord updates the table and the file, and each
 * save is checked by reloading the file and comparing it with the table. The TAB-line checks
 * tabEntryFret and tabEntriesAccepted are tested on their own, and frets builds the fret texts for
 * strings 1 to 6 in every test.
 */
#include "chords/voicingtable.h"
#include "custom/cdatafile.h"
#include "custom/customrules.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::custom {
namespace {

// Maps texts[0..5] onto strings 1..6, since PerString is indexed from string 1; frets({"a", "b",
// "c", "d", "e", "f"})[1] is "a".
PerString<std::string> frets(std::array<std::string, 6> texts)
{
    PerString<std::string> out;
    for (int s = 1; s <= 6; ++s)
        out[s] = texts[static_cast<std::size_t>(s - 1)];
    return out;
}

// C major as the TAB line's timer leaves the six texts: one-character values with leading blanks.
const PerString<std::string> kCmajTabfret = frets({" x", "  3", "  2", "  0", "  1", "  0"});

// Every row gets the same frets, so only the names differ; the EXPECT fails the test if add
// refuses a name, for example a duplicate.
CdataTable tableWith(std::initializer_list<std::string> names)
{
    CdataTable cdata;
    for (const std::string& name : names)
        EXPECT_TRUE(cdata.add({name, frets({"x", "0", "2", "2", "1", "0"})}));
    return cdata;
}

// These refusal texts are compared verbatim with Message::text, so any change to the wording must
// be made here too.
const std::string kEnterName = "Please enter a chord name or select 'TAB name'";
const std::string kExists = "Chord name already exists in database.  Please select another name.";
const std::string kControl = "Please enter a chord name without tabs, line breaks or other control characters.";
const std::string kTooLong = "Please enter a chord name of at most 18 characters.";

TEST(SaveRules, TypedNamesAreCheckedWithoutTheirBlanks)
{
    const CdataTable cdata = tableWith({"Am7", "Dür"});
    struct Case {
        std::string typed;
        std::string refusal; // "" when the name may be saved
    };
    // Blanks are removed before the duplicate check, so "Am 7" and "D ür" match stored rows. The
    // match is case-sensitive, so "am7" passes. "-(custom)-" is refused as existing although
    // tableWith never adds it. The 18-character limit counts code points on the typed text with
    // its blanks: 18 é or 18 emoji pass, but 17 é, a blank and an é make 19 and fail, even though
    // 18 remain without the blank. Markup is not refused.
    const std::vector<Case> cases = {
        {"", kEnterName},
        {"   ", kEnterName},
        {"Am7", kExists},
        {"Am 7", kExists},
        {" Am7 ", kExists},
        {"-(custom)-", kExists},
        {"- (custom) -", kExists},
        {"D ür", kExists},
        {"am7", ""},
        {"AM7", ""},
        {"C", ""},
        {"Am7 ", kExists},
        {"a\tb", kControl},
        {"ab\n", kControl},
        {"\x7F", kControl},
        {"x\u0085", kControl},
        {"123456789012345678", ""},
        {"12345 7890123 5678", ""},
        {"1234567890123456789", kTooLong},
        {"ééééééééééééééééé é", kTooLong},
        {"éééééééééééééééééé", ""},
        {"🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸", ""},
        {"<b>bold</b>", ""},
    };
    for (const Case& c : cases) {
        const std::optional<Message> refusal = customNameRefusal(cdata, c.typed);
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, std::nullopt) << c.typed;
        } else {
            // ASSERT stops this test before refusal is dereferenced when no refusal came back.
            ASSERT_NE(refusal, std::nullopt) << c.typed;
            EXPECT_EQ(refusal->title, "Save Chord");
            EXPECT_EQ(refusal->text, c.refusal) << c.typed;
        }
    }
}

TEST(SaveRules, TabNameOfTheNeckIgnoresBlanks)
{
    // Each text is trimmed of blanks before the texts are joined with dots, so " x" and "  3"
    // become "x" and "3", and two-digit frets stay whole.
    EXPECT_EQ(tabname(kCmajTabfret), "x.3.2.0.1.0");
    EXPECT_EQ(tabname(frets({"20", "20", "20", "20", "20", "20"})), "20.20.20.20.20.20");
}

TEST(SaveRules, CheckSaveGivesTheRowOrTheRefusal)
{
    const CdataTable cdata = tableWith({"x.3.2.0.1.0", "Mine"});
    struct Case {
        const char* what;
        bool custom;
        std::string typed;
        std::string name;    // of the row
        std::string refusal; // "" when saved
    };
    // In TAB-name mode the typed text is ignored and no duplicate check is made: "x.3.2.0.1.0" is
    // already stored yet still saved. In both modes the row keeps the trimmed fret texts, not the
    // padded ones from kCmajTabfret.
    const std::vector<Case> cases = {
        {"TAB name, already stored", false, "Mine", "x.3.2.0.1.0", ""},
        {"TAB name, box empty", false, "", "x.3.2.0.1.0", ""},
        {"typed name stored without blanks", true, " My  chord ", "Mychord", ""},
        {"typed name equal to a label", true, "C", "C", ""},
        {"typed empty", true, "", "", kEnterName},
        {"typed duplicate", true, "Mi ne", "", kExists},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SaveCheck check = checkSave(cdata, c.custom, c.typed, kCmajTabfret);
        if (c.refusal.empty()) {
            EXPECT_EQ(check.refusal, std::nullopt);
            EXPECT_EQ(check.row, (customchord{c.name, frets({"x", "3", "2", "0", "1", "0"})}));
        } else {
            ASSERT_NE(check.refusal, std::nullopt);
            EXPECT_EQ(check.refusal->text, c.refusal);
        }
    }
}

TEST(SaveRules, FullOrPartlyReadTableRefusesAfterTheNameChecks)
{
    CdataTable full;
    // Fills rows 2 through kMaxRows, so the table accepts no further row.
    for (int r = 2; r <= kMaxRows; ++r)
        ASSERT_TRUE(full.add({"c" + std::to_string(r), frets({"0", "0", "0", "0", "0", "0"})}));
    CdataTable partlyRead;
    partlyRead.markIncomplete();
    // Appends 101 'a' characters and a CRLF after an encoded one-row table; parseCdata still
    // returns a table, but one that checkSave refuses to rewrite.
    const CdataTable lineThreeNotRow = parseCdata(encodeCdata(tableWith({"Mine"})) + std::string(101, 'a') + "\r\n");
    const CdataTable empty;
    const std::string fullText = "The list of custom chords is full (199 chords). Your custom chord was not saved.";
    const std::string partText =
        "Cdata.dat could not be read completely at start-up, so it is not rewritten. Your custom chord was not saved.";
    const std::string lineText =
        "Line 3 of Cdata.dat is not a chord row, so the file is not rewritten. Your custom chord was not saved.";
    const std::string tooLongText =
        "This chord's TAB name or fret texts do not fit a line of Cdata.dat. Please choose 'Custom:' and enter a name.";
    // Hand-edited cells recalled onto the TAB line: their TAB name has 29 characters.
    const PerString<std::string> longCells = frets({"10000", "20000", "30000", "40000", "50", "60"});
    struct Case {
        const CdataTable* cdata;
        bool custom;
        std::string typed;
        std::string refusal;
        PerString<std::string> tabfret = kCmajTabfret;
    };
    // Name refusals come first. On the full table an empty or duplicate typed name still gets
    // kEnterName or kExists, and "Mine" on lineThreeNotRow gets kExists. Only names that pass
    // reach the table-state refusal. The last case is refused for its 29-character TAB name,
    // "10000.20000.30000.40000.50.60".
    for (const Case& c : std::vector<Case>{{&full, false, "", fullText},
                                           {&full, true, "New", fullText},
                                           {&full, true, "", kEnterName},
                                           {&full, true, "c2", kExists},
                                           {&partlyRead, false, "", partText},
                                           {&partlyRead, true, "New", partText},
                                           {&lineThreeNotRow, false, "", lineText},
                                           {&lineThreeNotRow, true, "New", lineText},
                                           {&lineThreeNotRow, true, "Mine", kExists},
                                           {&empty, false, "", tooLongText, longCells}}) {
        const SaveCheck check = checkSave(*c.cdata, c.custom, c.typed, c.tabfret);
        ASSERT_NE(check.refusal, std::nullopt) << c.typed;
        EXPECT_EQ(check.refusal->title, "Save Chord");
        EXPECT_EQ(check.refusal->text, c.refusal) << c.typed;
    }
}

TEST(SaveRules, SavedChordIsAddedOnlyAfterTheWriteAndListedAsStored)
{
    QTemporaryDir dir;
    // The fresh temporary directory starts empty; the expected counts below show that the loaded
    // table has cdatacount 1, so the first save becomes row 2.
    const CdataFile file(std::filesystem::path(dir.path().toStdString()));
    CdataTable cdata = file.load();

    // " Open  E " is stored as "OpenE", and reloading the file gives the same table as the one
    // held in memory.
    SaveOutcome outcome = saveChord(cdata, file, file.tryLock(), true, " Open  E ", kCmajTabfret);
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.message, (Message{"Save Chord", "Your custom chord was saved successfully."}));
    EXPECT_EQ(outcome.rowAfter, std::vector<int>{1});
    EXPECT_EQ(cdata.cdatacount(), 2);
    EXPECT_EQ(cdata.row(2).name, "OpenE");
    EXPECT_EQ(file.load(), cdata);

    outcome = saveChord(cdata, file, file.tryLock(), false, "", kCmajTabfret);
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.rowAfter, (std::vector<int>{1, 2}));
    EXPECT_EQ(cdata.row(3).name, "x.3.2.0.1.0");
    // Saving the same TAB name a second time is allowed, so the count reaches 4.
    outcome = saveChord(cdata, file, file.tryLock(), false, "", kCmajTabfret);
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(cdata.cdatacount(), 4);

    // "Open E" loses its blank and matches row 2, so the save is refused and neither the table nor
    // the file changes.
    outcome = saveChord(cdata, file, file.tryLock(), true, "Open E", kCmajTabfret);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.message, (Message{"Save Chord", kExists}));
    EXPECT_EQ(cdata.cdatacount(), 4);
    EXPECT_EQ(file.load(), cdata);
    EXPECT_EQ(cdata.savedChordAt(75)->name, "OpenE");
}

TEST(TabRules, OnlyXAndFretsZeroToTwentyPass)
{
    // Only x or X, or 0 to 20 written without leading zeros, signs, blanks, decimals or non-ASCII
    // digits, are accepted.
    for (const char* text : {"x", "X", "0", "1", "9", "10", "12", "19", "20"})
        EXPECT_TRUE(tabEntryFret(text)) << text;
    for (const char* text : {"", " ", "x ", " x", "xx", "05", "00", "+3", "2.5", " 3", "3 ", "21", "-1", "-0", "1e1",
                             "0x1", "20.0", "٣", "２", "3\n", "&H3"})
        EXPECT_FALSE(tabEntryFret(text)) << text;
    EXPECT_EQ(tabEntryFret("x"), chords::kMuted);
    EXPECT_EQ(tabEntryFret("X"), chords::kMuted);
    EXPECT_EQ(tabEntryFret("0"), 0);
    EXPECT_EQ(tabEntryFret("20"), 20);
}

TEST(TabRules, EveryBoxMustPass)
{
    struct Case {
        std::array<std::string, 6> boxes;
        bool accepted;
    };
    // One bad box, even one with only a trailing blank, rejects all six; unlike tabname, these
    // checks do not trim blanks.
    for (const Case& c : std::vector<Case>{{{"x", "3", "2", "0", "1", "0"}, true},
                                           {{"X", "20", "20", "0", "x", "12"}, true},
                                           {{"x", "21", "2", "-1", "1", "0"}, false},
                                           {{"x", "3", "2", "-1", "1", "0"}, false},
                                           {{"x", "3", "2", "0", "1", ""}, false},
                                           {{"x ", "3", "2", "0", "1", "0"}, false}})
        EXPECT_EQ(tabEntriesAccepted(frets(c.boxes)), c.accepted) << c.boxes[0] << c.boxes[1];
    // This refusal uses the application title rather than "Save Chord".
    EXPECT_EQ(tabEntryMessage(), (Message{"Quorvel Guitar Chord Dictionary", "Please enter only numbers 0-20 or x for each string."}));
}

} // namespace
} // namespace quorvel::custom
