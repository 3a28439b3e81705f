#include "custom/custommessages.h"
#include "platform/timers.h"
#include "sound/soundsets.h"
#include "support/customcheck.h"
#include "support/rig.h"
#include "support/setmessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// A program folder whose sound set "clean" lacks one note file and whose Cdata.dat holds a line
// that is no chord row: start-up has two things to say.
struct TwoThingsToSay {
    explicit TwoThingsToSay(const fs::path& program) : cdata(program / "Cdata.dat")
    {
        test::makeSoundSet(program / "notes_effects" / "clean", setNoteFiles());
        fs::remove(program / "notes_effects" / "clean" / "x.mp3");
        std::ofstream(cdata, std::ios::binary)
            << test::cdataBytes({test::cdataLine("Mine", "x.0.2.2.1.0"), "this is a line of garbage!! @#$%^&*()"});
    }
    std::string cdataText() const
    {
        return "Line 3 of " + cdata.string() + " is shorter than a chord row (84 characters at least)" +
               std::string(custom::kStartupNotReadTail);
    }
    static bool isSetText(const QString& text) { return text.startsWith("The sound set \"clean\" lacks 1 of its"); }

    fs::path cdata;
};

std::vector<std::string> texts(const RecordingMessageBoxes& messages)
{
    std::vector<std::string> out;
    for (const auto& shown : messages.shown)
        out.push_back(shown.text.toStdString());
    return out;
}

TEST(StartUpMessages, ComeOneAfterTheOther)
{
    // The loader's tick comes while the first box waits for its OK, or before the first frame.
    for (bool loaderWhileOpen : {true, false}) {
        SCOPED_TRACE(loaderWhileOpen ? "the loader ticks while the first box is open" : "the loader ticks first");
        test::Rig rig(test::Rig::Options{.soundSets = {}, .load = false});
        const TwoThingsToSay program(rig.programDir());
        rig.window().load();
        if (!loaderWhileOpen)
            rig.clock.advance(100);
        rig.messages.whileOpen = [&](const RecordingMessageBoxes::Shown&) { rig.clock.advance(100); };
        ASSERT_TRUE(rig.show());
        // The set is checked on a thread of its own, so either message may come first.
        ASSERT_TRUE(test::setCheckReported(rig.window().sound()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.messages.shown.size() >= 2; }, 20000));

        ASSERT_EQ(rig.messages.shown.size(), 2u);
        const bool setFirst = TwoThingsToSay::isSetText(rig.messages.shown[0].text);
        EXPECT_TRUE(TwoThingsToSay::isSetText(rig.messages.shown[setFirst ? 0 : 1].text)) << texts(rig.messages)[0];
        EXPECT_EQ(texts(rig.messages)[setFirst ? 1 : 0], program.cdataText());
        for (const auto& shown : rig.messages.shown)
            EXPECT_EQ(shown.overOthers, 0) << shown.text.toStdString();
        EXPECT_EQ(test::rootEntries(rig, 74), (std::vector<std::string>{"-(custom)-", "Mine"}))
            << "the garbage is no chord";
    }
}

TEST(StartUpMessages, OneAskedForWhileAnyBoxIsOpenWaitsForItsOk)
{
    test::Rig rig;
    MainWindow& w = rig.window();
    ASSERT_TRUE(rig.show());
    ASSERT_TRUE(rig.messages.shown.empty());
    // Messages from elsewhere (the sound device, a check on another thread) come while a box of
    // the save dialog, or one of their own, waits for its OK.
    rig.messages.whileOpen = [&w](const RecordingMessageBoxes::Shown& shown) {
        if (shown.text == "saved") {
            w.tellOnScreen(QStringLiteral("device"));
            w.tellOnScreen([] { return std::optional<QString>(); }); // found nothing to say
            w.tellOnScreen(QStringLiteral("check"));
        } else if (shown.text == "device") {
            w.tellOnScreen(QStringLiteral("last"));
        }
    };
    rig.messages.show("Save Chord", "saved", MessageBoxes::Icon::None);

    EXPECT_EQ(texts(rig.messages), (std::vector<std::string>{"saved", "device", "check", "last"}));
    for (const auto& shown : rig.messages.shown)
        EXPECT_EQ(shown.overOthers, 0) << shown.text.toStdString();
    EXPECT_EQ(rig.messages.shown[1].title, "Quorvel Guitar Chord Dictionary");
    EXPECT_EQ(rig.messages.openBoxes(), 0);
}

// The real boxes: each waits for its OK in an event loop of its own, where the loader's tick comes.
TEST(StartUpMessages, RealBoxesAreOnScreenOneAtATime)
{
    QTemporaryDir dir;
    const fs::path programDir = dir.path().toStdString();
    const TwoThingsToSay program(programDir);
    Platform platform = test::testPlatform(programDir, std::make_unique<FakeAudio>());
    platform.messages = std::make_unique<QtMessageBoxes>();
    auto& clock = static_cast<ManualClock&>(*platform.timers);
    MainWindow w(platform);
    w.load();

    // The user: reads each box while one more event runs, then presses its OK.
    std::vector<QString> read;
    std::size_t mostOpen = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        std::vector<QMessageBox*> open;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                open.push_back(box);
        mostOpen = std::max(mostOpen, open.size());
        if (open.empty())
            return;
        if (read.empty() || read.back() != open.front()->text()) {
            read.push_back(open.front()->text());
            // The loader's tick comes while the box is open, from an event of its own: this
            // timer does not fire again until its handler returns, and a box the tick opened
            // would wait for it.
            QTimer::singleShot(0, [&clock] { clock.advance(100); });
            return;
        }
        open.front()->button(QMessageBox::Ok)->click();
    });
    user.start(0);
    ASSERT_TRUE(test::showOnScreen(w, platform));
    // The set's check runs on its own thread and may come after the first frame: its box opens then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return read.size() >= 2 && platform.messages->openBoxes() == 0; }, 20000));
    user.stop();

    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(TwoThingsToSay::isSetText(read[0])) << read[0].toStdString();
    EXPECT_EQ(read[1].toStdString(), program.cdataText());
    EXPECT_EQ(mostOpen, 1u);
}

} // namespace
} // namespace quorvel
