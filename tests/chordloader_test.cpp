/*
 * Checks how chord-book rows get loaded into one of two banks of six players. It covers direct
 * calls to the loader and the chord-load timer that reads the root and type lists when it fires.
 * Each case builds a fresh Rig whose fake audio logs every player op. The tests build expected
 * logs in two parts. bankReads gives the twelve busystate reads of the bank choice, and
 * test::bankLoadOps gives the loads into the chosen bank, so each expected log is reads followed
 * by loads. Tests that only care about loading filter the log through kLoadOps, which leaves out
 * the busystate reads.
 */
#include "chords/chordlists.h"
#include "chords/vocabulary.h"
#include "audio/noteplayer.h"
#include "sound/soundengine.h"
#include "soundvoicings/chordloader.h"
#include "support/soundcheck.h"

#include <QListWidget>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Op names that make up a bank load; "busystate" is not among them, so ops(kLoadOps) drops the
// bank choice's reads.
const std::vector<std::string> kLoadOps{"loadpath", "selfstart", "play", "halt", "playpos"};

// The twelve bank reads of the bank choice, bank 1 then bank 2, each from string 1.
std::vector<FakeAudio::Op> bankReads(const SoundEngine& sound, const std::map<std::string, int>& busy = {})
{
    // Built in the order the loader must read: bank 1 strings 1 to 6, then bank 2, so a reordered
    // read fails the log comparison.
    std::vector<FakeAudio::Op> reads;
    for (int bank : {1, 2})
        for (int s = 1; s <= kStrings; ++s) {
            const std::string& name = sound.bankPlayer(bank, s)->name();
            // Each read reports the value the case set for that player, or 0 for a player the case
            // left alone.
            reads.push_back({name, "busystate", std::to_string(busy.contains(name) ? busy.at(name) : 0)});
        }
    return reads;
}

TEST(ChordLoader, EveryLabelLoadsItsBookRowIntoEitherBank)
{
    test::Rig rig(test::Rig::Options{.load = false});
    SoundEngine& sound = rig.window().sound();
    const auto book = test::chordBook();
    // The row count is pinned so that a lost or extra book row fails here rather than quietly
    // shrinking the loop.
    ASSERT_EQ(book.size(), 304u);
    for (int bank : {1, 2}) {
        for (const auto& chord : book) {
            SCOPED_TRACE(chord.label + " " + chord.var + " into bank " + std::to_string(bank));
            test::readySound(rig, "nylon");
            // With no player busy, the bank set here must survive the call, so every row is
            // checked against both banks.
            sound.activebank = bank;
            EXPECT_TRUE(rig.window().loader().playchord(chord.label, chord.var));
            EXPECT_EQ(sound.activebank, bank);
            EXPECT_EQ(rig.audio.ops(kLoadOps), test::bankLoadOps(sound, bank, test::tabNotefiles(chord.tab)));
        }
    }
}

struct BankCase {
    // busy maps player names to the busystate each reports; before and after are the active bank
    // around one playchord("C", "m").
    const char* name;
    std::map<std::string, int> busy;
    int before;
    int after;
};

TEST(ChordLoader, BankChoiceReadsAllTwelvePlayersThenLoadsOnlyTheChosenBank)
{
    // Only a busystate of exactly 2 counts as sounding. For example, with bank 1 active and
    // MediaPlayer6 at 2 the choice moves to bank 2, and with both banks sounding and bank 2 active
    // it moves to bank 1.
    const std::vector<BankCase> cases{
        {"nothing sounds: bank 1 again", {}, 1, 1},
        {"nothing sounds: bank 2 again", {}, 2, 2},
        {"bank 1 sounds", {{"MediaPlayer6", 2}}, 1, 2},
        {"bank 1 sounds, every player read", {{"MediaPlayer1", 2}, {"MediaPlayer4", 2}}, 1, 2},
        {"bank 2 sounds", {{"Mediaplayer10", 2}}, 2, 1},
        {"both sound", {{"MediaPlayer1", 2}, {"MediaPlayer60", 2}}, 2, 1},
        {"a neck note in a first voice", {{"MediaPlayer3", 2}}, 1, 2},
        {"a second voice counts for neither", {{"MediaPlayer13", 2}}, 1, 1},
        {"values other than 2 do not sound", {{"MediaPlayer1", 1}, {"MediaPlayer2", 3}, {"Mediaplayer10", -1}, {"MediaPlayer20", 4}}, 2, 2},
    };
    for (const BankCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::Rig rig(test::Rig::Options{.load = false});
        SoundEngine& sound = rig.window().sound();
        test::readySound(rig);
        sound.activebank = c.before;
        for (const auto& [name, value] : c.busy)
            rig.audio.setBusystate(name, value);

        EXPECT_TRUE(rig.window().loader().playchord("C", "m"));

        EXPECT_EQ(sound.activebank, c.after);
        // The whole log is compared: the twelve reads, then C minor's loads (x.3.5.5.4.3) into the
        // chosen bank only, so any load into the other bank fails.
        auto expected = bankReads(sound, c.busy);
        for (const auto& op : test::bankLoadOps(sound, c.after, test::tabNotefiles("x.3.5.5.4.3")))
            expected.push_back(op);
        EXPECT_EQ(rig.audio.log(), expected);
    }
}

TEST(ChordLoader, RootLoaderLoadsOnlyItsOwnLabelWithAnExactType)
{
    // Each miss differs from an exact label and type by case, a trailing space, an empty type or
    // one half of a sharp/flat label.
    const std::vector<std::array<std::string, 3>> misses{
        // label, root, var
        {"C", "C#/Db", "maj"}, {"C", "C", "Maj"}, {"C", "C", "maj "}, {"C", "C", ""},  {"C", "C", "m "},
        {"D", "D#/Eb", "maj"}, {"C#/Db", "C#", "maj"}, {"C#/Db", "Db", "maj"}, {"E", "F", "m"},
    };
    for (const auto& [label, root, var] : misses) {
        SCOPED_TRACE(label + " " + root + " [" + var + "]");
        test::Rig rig(test::Rig::Options{.load = false});
        SoundEngine& sound = rig.window().sound();
        test::readySound(rig);
        // A busy bank-1 player makes the bank choice visible: the bank flips from 1 to 2 even
        // though the root loader then refuses.
        rig.audio.setBusystate("MediaPlayer2", 2);

        EXPECT_FALSE(rig.window().loader().playRootChord(label, root, var));

        // The bank choice is made all the same.
        EXPECT_EQ(sound.activebank, 2);
        EXPECT_EQ(rig.audio.log(), bankReads(sound, {{"MediaPlayer2", 2}}));
    }
}

TEST(ChordLoader, TextsThatAreNoLabelCallNoLoader)
{
    // Lowercase, padded, separator, TAB-text and empty roots are rejected before any bank choice:
    // the log stays empty and bank 1 stays active although MediaPlayer2 is busy.
    for (const std::string root : {"c", "C ", " C", "D/F# ", "d/f#", "-(custom)-", "x.0.0.2.3.2", ""}) {
        SCOPED_TRACE("[" + root + "]");
        test::Rig rig(test::Rig::Options{.load = false});
        test::readySound(rig);
        rig.audio.setBusystate("MediaPlayer2", 2);
        EXPECT_FALSE(rig.window().loader().playchord(root, "maj"));
        EXPECT_EQ(rig.window().sound().activebank, 1);
        EXPECT_TRUE(rig.audio.log().empty());
    }
}

TEST(ChordLoader, SlashLoaderIgnoresTheTypeText)
{
    // The type passed is "m7", yet the row loaded is the label's row with an empty type.
    for (const std::string label : {"G/A", "Gm/A", "Am/C", "D/F#"}) {
        SCOPED_TRACE(label);
        test::Rig rig(test::Rig::Options{.load = false});
        SoundEngine& sound = rig.window().sound();
        test::readySound(rig);
        EXPECT_TRUE(rig.window().loader().playchord(label, "m7"));
        EXPECT_EQ(rig.audio.ops(kLoadOps), test::bankLoadOps(sound, 1, test::tabNotefiles(test::bookTab(label, ""))));
    }
}

// --- The chord-sound loader timer ----------------------------------------------------------------

constexpr int kNoSelection = -1;

struct DispatchCase {
    // One timer firing: what the lists select, what the origin says, and which book row, if any,
    // must load.
    const char* name;
    std::string root; // the root-list entry selected, found by its text; "" for none
    int var;          // type-list row, or kNoSelection
    std::string origin;
    bool savedEntry = false; // the entry after the separator that carries this text
    std::string loads;       // the book row's label and type ("" when nothing loads)
    std::string loadsVar;
    bool choosesBank = true; // a loader ran, so the bank choice read the players
    // When true, the notesources are expected to stay kCustom; otherwise the timer must reset
    // every string to kPreset.
    bool fromPairs = false;  // a saved chord or a progression entry: the tags stay "custom"
};

int rowOf(QListWidget* list, const std::string& text, bool afterSeparator)
{
    // Starting past the separator finds the appended saved entry rather than a built-in root with
    // the same text, for example "C"; a text not found gives kNoSelection.
    const int from = afterSeparator ? chords::kSeparatorIndex + 1 : 0;
    for (int row = from; row < list->count(); ++row)
        if (list->item(row)->text().toStdString() == text)
            return row;
    return kNoSelection;
}

TEST(ChordLoadTimer, DispatchesByTheRootListTextAndSkipsSavedEntries)
{
    // Origin is matched exactly, so "Progressions" still loads. A root with no type reads the
    // banks but loads nothing. Saved entries load nothing and read no banks, even when their text
    // equals a book label.
    const std::vector<DispatchCase> cases{
        {"root with a type", "C", 11, "presets", false, "C", "m7"},
        {"sharp root", "C#/Db", 3, "presets", false, "C#/Db", "aug"},
        {"last root", "B", 19, "chordsplayed", false, "B", "maj9"},
        {"slash entry, type list ignored", "Am/C", 5, "presets", false, "Am/C", ""},
        {"slash entry, no type selected", "Em/C#", kNoSelection, "presets", false, "Em/C#", ""},
        {"origin compared exactly", "D", 0, "Progressions", false, "D", "maj"},
        {"root without a type loads nothing", "D", kNoSelection, "presets", false, "", "", true},
        {"recalled progression entry", "C", 0, "progressions", false, "", "", false, true},
        {"separator", "-(custom)-", 0, "presets", false, "", "", false},
        {"saved chord named like a slash label", "Gm/A", 0, "presets", true, "", "", false, true},
        {"saved chord named like a root label", "C", 0, "presets", true, "", "", false, true},
        {"saved chord with its own name", "my riff", 0, "presets", true, "", "", false, true},
        {"nothing selected", "", 0, "presets", false, "", "", false},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::Rig rig(test::Rig::Options{.load = false});
        MainWindow& w = rig.window();
        SoundEngine& sound = w.sound();
        for (const char* entry : {"-(custom)-", "Gm/A", "C", "my riff"})
            w.lists().appendRoot(entry);
        test::selectRoot(rig, c.root.empty() ? kNoSelection : rowOf(w.lists().lstRoot(), c.root, c.savedEntry));
        test::selectVar(rig, c.var);
        w.lists().chordorigin = c.origin;
        test::readySound(rig);
        // Setting kCustom first makes a reset to kPreset by the timer observable.
        sound.setNotesources(kCustom);

        sound.tmrLoadchord().setEnabled(true);
        // At 99 ms nothing has run, and at 100 ms the timer fires once.
        rig.clock.advance(99);
        EXPECT_TRUE(rig.audio.log().empty());
        rig.clock.advance(1);

        auto expected = c.choosesBank ? bankReads(sound) : std::vector<FakeAudio::Op>{};
        if (!c.loads.empty())
            for (const auto& op : test::bankLoadOps(sound, 1, test::tabNotefiles(test::bookTab(c.loads, c.loadsVar))))
                expected.push_back(op);
        EXPECT_EQ(rig.audio.log(), expected);
        // Whenever the lists name no stored chord, matched or not, every string sounds from the bank.
        EXPECT_EQ(sound.notesource, PerString<std::string>(c.fromPairs ? kCustom : kPreset));
        // After one firing the timer has disabled itself.
        EXPECT_FALSE(sound.tmrLoadchord().enabled());
    }
}

TEST(ChordLoadTimer, ReadsTheListsWhenItFires)
{
    test::Rig rig(test::Rig::Options{.load = false});
    SoundEngine& sound = rig.window().sound();
    test::selectRoot(rig, 0);
    test::selectVar(rig, 0);
    test::readySound(rig);
    sound.tmrLoadchord().setEnabled(true);
    rig.clock.advance(50);
    test::selectRoot(rig, 2);  // "D"
    test::selectVar(rig, 6);   // "7"
    // The timer is re-enabled after the selection changes at 50 ms. The row loaded is D 7, the
    // selection current when the timer fires, not the one made before it was first enabled.
    sound.tmrLoadchord().setEnabled(true);
    rig.clock.advance(100);
    EXPECT_EQ(rig.audio.ops(kLoadOps), test::bankLoadOps(sound, 1, test::tabNotefiles(test::bookTab("D", "7"))));
    rig.clock.advance(1000);
    // Six loadpath ops are one per string of one bank, so a second firing would show as twelve.
    EXPECT_EQ(rig.audio.ops({"loadpath"}).size(), 6u); // one run only
}

} // namespace
} // namespace quorvel
