// What the window tells when notes cannot sound: no sound device at start-up, a device lost while
// the program runs, or a note that cannot be decoded. Each is said once, over the shown window.
#include "app/mainwindow.h"
#include "app/program.h"
#include "audio/sdlaudio.h"
#include "audio/sounddevice.h"
#include "platform/platform.h"
#include "support/rig.h"
#include "support/customcheck.h"
#include "support/scopedenv.h"
#include "support/sdlaudiocheck.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {
namespace {

using Trouble = AudioBackend::Trouble;
const QString kNoDevice = QStringLiteral("No sound device could be opened: notes will be silent.");
const QString kLost = QStringLiteral("The sound device was lost: notes will be silent until the program is restarted.");

TEST(SoundTrouble, TheWindowSaysItOverItselfOnceItIsShown)
{
    struct Case {
        std::function<void(FakeAudio&)> meet;
        QString text;
    };
    const std::vector<Case> cases{
        {[](FakeAudio& audio) { audio.meet(Trouble::NoDevice); }, kNoDevice},
        {[](FakeAudio& audio) { audio.meet(Trouble::DeviceLost); }, kLost},
        // A note the set's check passed, and the decoder then refused.
        {[](FakeAudio& audio) { audio.refuse("/quorvel/notes_effects/clean/2_3.mp3", "mpg123: a reason"); },
         QStringLiteral("The note file \"/quorvel/notes_effects/clean/2_3.mp3\" cannot be played (mpg123: a reason); "
                        "its string stays silent.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Rig rig;
        c.meet(rig.audio);
        EXPECT_TRUE(rig.messages.shown.empty()) << "nothing is said before the window is on screen";
        ASSERT_TRUE(rig.show());
        ASSERT_EQ(rig.messages.shown.size(), 1u);
        EXPECT_EQ(rig.messages.shown[0].title, QString::fromUtf8(kApplicationTitle));
        EXPECT_EQ(rig.messages.shown[0].text, c.text);
        EXPECT_EQ(rig.messages.shown[0].icon, MessageBoxes::Icon::Exclamation);
    }
}

// The program's own start-up on a driver that cannot open: it falls back to the silent driver, and
// the window says so once its device has opened after the first frame.
TEST(SoundTrouble, NoSoundDeviceAtStartUpIsSaidOnceOverTheWindow)
{
    struct Case {
        const char* driver;
        std::vector<QString> said;
    };
    for (const Case& c : {Case{"nosuchdriver", {kNoDevice}}, Case{"dummy", {}}}) {
        SCOPED_TRACE(c.driver);
        ScopedEnv driver{{"SDL_AUDIODRIVER", c.driver}};
        ::testing::internal::CaptureStderr();
        Platform platform = testPlatform(builtProgramDir(), std::make_unique<SdlAudio>(SdlAudio::Opening::Later));
        auto& audio = static_cast<SdlAudio&>(*platform.audio);
        auto& messages = static_cast<RecordingMessageBoxes&>(*platform.messages);
        {
            MainWindow w(platform);
            w.load();
            showWindow(w, platform);
            EXPECT_TRUE(eventuallyOnTheEventLoop([&] { return w.firstFrameWasShown() && !audio.opening(); }));
            auto player = loaded(audio, note("1_0.mp3"));
            player->play();
            player->play();
            QCoreApplication::processEvents();
            std::vector<QString> said;
            for (const auto& m : messages.shown)
                said.push_back(m.text);
            EXPECT_EQ(said, c.said);
            EXPECT_EQ(player->busystate(), NotePlayer::kSounding) << "the silent driver plays on";
        }
        platform.audio.reset();
        ::testing::internal::GetCapturedStderr();
    }
}

// A device lost while the program runs, for real: the disk driver's file is a full disk, whose
// first write fails, or a file that may grow only so far, which fills while the device plays, or
// that may grow no further from the moment a note sounds. It is told as SDL reports it, before
// anyone plays; notes go silent, and the program lives on.
TEST(SoundTrouble, ALostDeviceIsToldAsItGoesOnceAndSilencesNotes)
{
    QTemporaryDir dir;
    const std::string filling = (std::filesystem::path(dir.path().toStdString()) / "mixed.raw").string();
    const std::string full = (std::filesystem::path(dir.path().toStdString()) / "full.raw").string();
    struct Case {
        const char* what;
        std::string file;
        rlim_t fileLimit; // 0: none
        bool fillsWhileANoteSounds;
    };
    const std::vector<Case> cases{
        {"a full disk", "/dev/full", 0, false},
        {"a disk that fills while it plays", filling, 128 * 1024, false},
        {"a disk that fills while a note sounds", full, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv driver{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", c.file.c_str()}};
        std::optional<FileSizeLimit> limit;
        if (c.fileLimit > 0)
            limit.emplace(c.fileLimit);
        ::testing::internal::CaptureStderr();
        SdlAudio audio;
        ::testing::internal::GetCapturedStderr();
        std::vector<Trouble> told;
        audio.onTrouble([&told](Trouble t) { told.push_back(t); });
        ASSERT_TRUE(audio.open());
        auto player = loaded(audio, note("1_0.mp3"));
        if (c.fillsWhileANoteSounds) {
            player->play();
            EXPECT_EQ(player->busystate(), NotePlayer::kSounding);
            QCoreApplication::processEvents();
            EXPECT_TRUE(told.empty());
            limit.emplace(static_cast<rlim_t>(std::filesystem::file_size(c.file)));
        }
        EXPECT_TRUE(eventuallyOnTheEventLoop([&] { return !told.empty(); })) << "not told until a play";
        EXPECT_TRUE(audio.device()->lost());
        EXPECT_EQ(player->busystate(), 0) << "a note on a lost device sounds on";
        player->play();
        EXPECT_EQ(player->busystate(), 0);
        player->play();
        QCoreApplication::processEvents();
        EXPECT_EQ(told, std::vector<Trouble>{Trouble::DeviceLost});
    }
}

// The same through the program's window: said over it while nobody plays.
TEST(SoundTrouble, TheWindowSaysALostDeviceAsItGoes)
{
    ScopedEnv driver{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/full"}};
    ::testing::internal::CaptureStderr();
    Platform platform = testPlatform(builtProgramDir(), std::make_unique<SdlAudio>(SdlAudio::Opening::Later));
    auto& messages = static_cast<RecordingMessageBoxes&>(*platform.messages);
    {
        MainWindow w(platform);
        w.load();
        showWindow(w, platform);
        EXPECT_TRUE(eventuallyOnTheEventLoop([&] { return !messages.shown.empty(); }));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, kLost);
    }
    platform.audio.reset();
    ::testing::internal::GetCapturedStderr();
}

} // namespace
} // namespace quorvel::test
