#pragma once
// What the tests of the SDL backend share: notes of the built sound sets, drivers, waits, and
// backends or devices held up on purpose.
#include "audio/sdlaudio.h"
#include "audio/sounddevice.h"
#include "support/rig.h"
#include "support/scopedenv.h"

#include <QCoreApplication>

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace quorvel::test {

using MixerVoice = AudioBackend::MixerVoice;

inline std::string note(const std::string& file)
{
    return (builtProgramDir() / "notes_effects" / "clean" / file).string();
}

// The dummy driver plays in real time, so a two-second note sounds throughout a test. SDL's disk
// driver with no delay mixes as fast as it can: a note runs to its end within milliseconds, and
// what was mixed lands in `output`.
struct FastDiskDriver : ScopedEnv {
    explicit FastDiskDriver(const std::string& output = "/dev/null")
        : ScopedEnv{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIODELAY", "0"}, {"SDL_DISKAUDIOFILE", output.c_str()}}
    {
    }
};

// Waits for what the mixer thread does on its own; the deadline only guards against a hang.
inline bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Voices sounding once the mixer has taken every play and halt, as the backend reads them back
// from the mixer: never the mixer's own state, which only its thread touches.
inline int voicesSounding(SdlAudio& audio)
{
    EXPECT_TRUE(audio.waitCarriedOut());
    return static_cast<int>(audio.soundingStarts().size());
}

inline size_t linesNaming(const std::string& text, const std::string& path)
{
    std::istringstream lines(text);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(path) != std::string::npos ? 1 : 0;
    return count;
}

// A player with its note loaded and, once the device is open, decoded.
inline std::unique_ptr<NotePlayer> loaded(SdlAudio& audio, const std::string& path, MixerVoice voice = MixerVoice::Own)
{
    static int count = 0; // one name per player made
    auto player = audio.createPlayer("MediaPlayer" + std::to_string(++count), voice);
    player->setLoadpath(path);
    player->setSelfstart(false);
    audio.waitDecoded();
    return player;
}

// Runs the event loop until `condition` holds.
inline bool eventuallyOnTheEventLoop(const std::function<bool()>& condition)
{
    return eventually([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

// A backend held up until the test lets it go on: its device stays unopened (the state in which a
// slow sound card keeps the program at start-up), or every note waits on the decoding thread.
struct Held {
    enum What { Opening, Decoding };
    std::promise<void> gate;
    std::shared_future<void> goes = gate.get_future().share();
    std::atomic<int> decodes{0};
    bool let = false;
    SdlAudio audio;

    explicit Held(What what)
        : audio(what == Opening ? SdlAudio::Opening::Later : SdlAudio::Opening::Wait,
                what == Opening ? std::function<void()>([goes = goes] { goes.wait(); }) : nullptr,
                [this, what](const std::string&) {
                    ++decodes;
                    if (what == Decoding)
                        goes.wait();
                })
    {
        if (what == Opening)
            audio.startOpening();
    }
    void letGo()
    {
        gate.set_value();
        let = true;
    }
    ~Held()
    {
        if (!let)
            gate.set_value(); // the backend waits for its opening and decoding as it goes
    }
};

// Another thread holds the lock SDL takes around every buffer: the mixer mixes nothing until it
// lets go, as a stalled audio thread.
class MixerHeld {
public:
    explicit MixerHeld(SdlAudio& audio) : device_(audio.device() ? audio.device()->id() : 0)
    {
        std::promise<void> locked;
        auto isLocked = locked.get_future();
        holder_ = std::thread([this, &locked] {
            SDL_LockAudioDevice(device_);
            locked.set_value();
            letGo_.get_future().wait();
            SDL_UnlockAudioDevice(device_);
        });
        isLocked.wait();
    }
    ~MixerHeld() { letGo(); }
    bool found() const { return device_ != 0; }
    void letGo()
    {
        if (!holder_.joinable())
            return;
        letGo_.set_value();
        holder_.join();
    }

private:
    SDL_AudioDeviceID device_;
    std::promise<void> letGo_;
    std::thread holder_;
};

// Runs `calls` on a thread of its own: false when they did not return while the mixer is held.
inline bool returnsWhileTheMixerIsHeld(MixerHeld& held, const std::function<void()>& calls)
{
    auto done = std::async(std::launch::async, calls);
    const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned)
        held.letGo(); // lets the calls end before the test does
    return returned;
}

} // namespace quorvel::test
