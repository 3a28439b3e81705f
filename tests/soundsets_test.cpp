/*
 * Tests how the sound engine follows the set chosen in the cmbNotes combo box. Filling the list
 * runs no handler, while selectSoundSet, a key press and a re-emitted activation all run it, even
 * for the entry already shown, shifting soundset into prevsoundset. On a switch, every loaded
 * player's path is rewritten in walking order with only the set folder under notes_effects
 * replaced, and paths outside that folder are written back as they were. SetsRig builds the rig,
 * finds the combo by its object name and fills it.
 */
#include "audio/noteplayer.h"
#include "sound/soundengine.h"
#include "support/soundcheck.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Members are initialised in declaration order, so rig must stay first: sound and combo are read
// from its window.
struct SetsRig {
    test::Rig rig{test::Rig::Options{.load = false}};
    SoundEngine& sound = rig.window().sound();
    QComboBox* combo = rig.window().findChild<QComboBox*>("cmbNotes");

    // The default gives three sets. An empty list leaves the combo empty for cases that add their
    // own names.
    explicit SetsRig(const std::vector<std::string>& sets = {"chorus", "clean", "nylon"})
    {
        for (const auto& set : sets)
            combo->addItem(QString::fromStdString(set));
    }
    std::string path(const std::string& set, const std::string& file) const
    {
        // The full path a note of the given set should have after a load or reload.
        return (rig.programDir() / "notes_effects" / set / file).string();
    }
};

TEST(SoundSets, AppendingEntriesRunsNoHandler)
{
    SetsRig r;
    ASSERT_EQ(r.combo, r.sound.cmbNotes());
    EXPECT_EQ(r.combo->count(), 3);
    // Both stay empty even though the first added entry becomes the combo's current one.
    EXPECT_EQ(r.sound.soundset, "");
    EXPECT_EQ(r.sound.prevsoundset, "");
}

TEST(SoundSets, SelectingRunsTheHandlerAlsoForTheSameEntry)
{
    SetsRig r;
    r.sound.selectSoundSet(0);
    EXPECT_EQ(r.sound.prevsoundset, "");
    EXPECT_EQ(r.sound.soundset, "chorus");
    r.sound.selectSoundSet(1);
    EXPECT_EQ(r.sound.prevsoundset, "chorus");
    EXPECT_EQ(r.sound.soundset, "clean");
    // Choosing index 1 again still runs the handler, so prevsoundset becomes "clean".
    r.sound.selectSoundSet(1);
    EXPECT_EQ(r.sound.prevsoundset, "clean");
    EXPECT_EQ(r.sound.soundset, "clean");
    // An entry that is not there changes nothing.
    for (int index : {-1, 3}) {
        r.sound.selectSoundSet(index);
        EXPECT_EQ(r.combo->currentIndex(), 1);
        EXPECT_EQ(r.sound.soundset, "clean");
    }
}

TEST(SoundSets, UsersChoiceRunsTheHandler)
{
    SetsRig r;
    r.sound.selectSoundSet(1);
    r.sound.preloadBank1CMajor();
    // Down moves from "clean" to "nylon". Bank 1 string 2 held 2_3.mp3, fret 3 being the second
    // field of the tab x.3.2.0.1.0.
    QTest::keyClick(r.combo, Qt::Key_Down);
    EXPECT_EQ(r.sound.prevsoundset, "clean");
    EXPECT_EQ(r.sound.soundset, "nylon");
    EXPECT_EQ(r.sound.bankPlayer(1, 2)->loadpath(), r.path("nylon", "2_3.mp3"));
    // Picking the entry already shown runs it again.
    emit r.combo->activated(r.combo->currentIndex());
    EXPECT_EQ(r.sound.prevsoundset, "nylon");
    EXPECT_EQ(r.sound.soundset, "nylon");
}

TEST(SoundSets, ReloadMovesEveryLoadedPlayerInWalkingOrderAndNothingElse)
{
    SetsRig r;
    r.sound.selectSoundSet(0);
    r.sound.preloadBank1CMajor();
    r.sound.preloadSecondVoicesMuted();
    // Clearing the log leaves only the operations the switch itself makes.
    r.rig.audio.clearLog();

    r.sound.selectSoundSet(1);

    // Bank 2 was never loaded and stays empty; nothing plays, halts, rewinds or is re-armed.
    std::vector<FakeAudio::Op> expected;
    // cmaj is indexed by string number, so cmaj[s] is string s's file.
    const auto cmaj = test::tabNotefiles("x.3.2.0.1.0");
    for (int s = 1; s <= kStrings; ++s)
        expected.push_back({"MediaPlayer" + std::to_string(s), "loadpath", r.path("clean", cmaj[s])});
    for (int s = 1; s <= kStrings; ++s)
        expected.push_back({"MediaPlayer1" + std::to_string(s), "loadpath", r.path("clean", "x.mp3")});
    EXPECT_EQ(r.rig.audio.log(), expected);
    for (int s = 1; s <= kStrings; ++s)
        EXPECT_EQ(r.sound.bankPlayer(2, s)->loadpath(), "");

    // Later loads take the new set directly.
    r.sound.loadNote(*r.sound.bankPlayer(2, 1), "1_0.mp3");
    EXPECT_EQ(r.sound.bankPlayer(2, 1)->loadpath(), r.path("clean", "1_0.mp3"));
}

struct ReloadCase {
    const char* name;
    std::vector<std::string> sets; // the list; "<folder>" stands for the program folder's own name
    std::string loadedIn;          // the set the note was loaded from
    std::string from;              // soundset before the switch
    std::string to;
    std::string file;
};

TEST(SoundSets, ReloadChangesOnlyTheSetFolderOfEachPath)
{
    // Each set name also appears elsewhere in the path or file name. With sets "1" and "2" and
    // 1_0.mp3, .../notes_effects/1/1_0.mp3 must become .../notes_effects/2/1_0.mp3, never 2_0.mp3.
    const std::vector<ReloadCase> cases{
        {"another set", {"chorus", "clean"}, "chorus", "chorus", "clean", "4_2.mp3"},
        {"set named like a note file", {"1", "2"}, "1", "1", "2", "1_0.mp3"},
        {"set named like a fret", {"1", "12"}, "1", "1", "12", "2_1.mp3"},
        {"program folder holds the set name", {"<folder>", "clean"}, "<folder>", "<folder>", "clean", "3_2.mp3"},
        {"set named like the sets folder", {"notes_effects", "clean"}, "notes_effects", "notes_effects", "clean", "x.mp3"},
        {"set named x.mp3", {"x.mp3", "clean"}, "x.mp3", "x.mp3", "clean", "x.mp3"},
        {"same set again", {"clean", "nylon"}, "clean", "clean", "clean", "6_0.mp3"},
        {"note of an older set follows too", {"chorus", "clean", "nylon"}, "nylon", "chorus", "clean", "5_1.mp3"},
    };
    for (const ReloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetsRig r(std::vector<std::string>{});
        const std::string folder = r.rig.programDir().filename().string();
        auto named = [&](const std::string& set) { return set == "<folder>" ? folder : set; };
        for (const auto& set : c.sets)
            r.combo->addItem(QString::fromStdString(named(set)));
        // Assigning soundset directly runs no handler. In the last case the note is loaded from
        // nylon while the set is then named chorus, and the note must still move to clean.
        r.sound.soundset = named(c.loadedIn);
        r.sound.loadNote(*r.sound.bankPlayer(2, 3), c.file);
        r.sound.soundset = named(c.from);
        r.rig.audio.clearLog();

        r.sound.selectSoundSet(r.combo->findText(QString::fromStdString(named(c.to))));

        // Only bank 2 string 3, MediaPlayer30, has a path, so the switch logs exactly one load.
        EXPECT_EQ(r.rig.audio.log(),
                  (std::vector<FakeAudio::Op>{{"MediaPlayer30", "loadpath", r.path(named(c.to), c.file)}}));
    }
}

TEST(SoundSets, PathOutsideTheSetsIsWrittenBackUnchanged)
{
    SetsRig r;
    r.sound.selectSoundSet(0);
    // None of these lies under notes_effects: a file in the program folder, a set-named folder
    // beside notes_effects, and a path elsewhere.
    const std::vector<std::string> paths{(r.rig.programDir() / "chorus.mp3").string(),
                                         (r.rig.programDir() / "chorus" / "1_0.mp3").string(), "/elsewhere/chorus/x.mp3"};
    for (size_t i = 0; i < paths.size(); ++i)
        r.sound.bankPlayer(1, static_cast<int>(i) + 1)->setLoadpath(paths[i]);
    r.rig.audio.clearLog();
    r.sound.selectSoundSet(1);
    std::vector<FakeAudio::Op> expected;
    // Each of the three is still loaded again, with its path unchanged.
    for (size_t i = 0; i < paths.size(); ++i)
        expected.push_back({"MediaPlayer" + std::to_string(i + 1), "loadpath", paths[i]});
    EXPECT_EQ(r.rig.audio.log(), expected);
}

} // namespace
} // namespace quorvel
