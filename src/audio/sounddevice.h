#pragma once
#include "audio/voicemixer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

union SDL_Event;

namespace quorvel {

// One sound device opened through SDL's own audio API, whose callback mixes the voices of its
// mixer. Each backend opens its own: SDL counts the openings of its audio part, and every device
// has a callback and voices of its own. Openings and closings on several threads at once take
// turns: SDL's hints, its count of openings and its table of devices are not guarded.
class SoundDevice {
public:
    static constexpr int kRate = 44100;

    // The frames of each buffer on `driver`, SDL's name of the driver it picked; kept for the life
    // of the device.
    using BufferFrames = int (*)(std::string_view driver);
    // A tap that sees every buffer as it leaves for the driver, on the audio thread.
    using Tap = void (*)(const int16_t* samples, int frames, void* user);
    // Runs on the audio thread as each callback begins (`mixing` true) and as it ends.
    using Probe = void (*)(bool mixing, void* user);

    // Opens the device SDL picks, or with `driver` that driver only. Null when it cannot be opened,
    // with SDL's reason in `why`. Called on any thread but the audio one. `lost` runs when SDL
    // reports the opened device removed, on whichever of SDL's threads finds it gone, or on this
    // one when it went before the opening returned; it may run more than once.
    static std::unique_ptr<SoundDevice> open(const char* driver, BufferFrames bufferFrames, std::chrono::milliseconds latency,
                                             std::chrono::milliseconds mostAhead, std::string& why,
                                             std::function<void()> lost = {});
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    VoiceMixer& mixer() { return mixer_; }
    const VoiceMixer& mixer() const { return mixer_; }
    const std::string& driver() const { return driver_; }
    // The frames of every buffer the device mixes.
    int bufferFrames() const { return bufferFrames_; }
    // SDL's id of the device, for tests that hold its lock.
    uint32_t id() const { return id_.load(std::memory_order_relaxed); }
    // The device was lost after it opened (a sound server that stopped, a card unplugged): SDL
    // stops it, and goes on calling the callback without a device behind it.
    bool lost() const;
    // Null removes either; each waits for a buffer being mixed. MixedStream (tests/support) taps
    // the stream for the tests and the bench that find notes in what the mixer mixed, with the
    // moment of each buffer, which the driver's file does not keep.
    void setTap(Tap tap, void* user);
    // AudioThread.NeitherAllocatesNorLocksNorCallsTheSystemOverABusyProgression marks the mixing
    // with it, to count what the audio thread does while it mixes.
    void setProbe(Probe probe, void* user);

private:
    SoundDevice(std::chrono::milliseconds latency, std::chrono::milliseconds mostAhead, std::function<void()> lost);
    static void callback(void* self, uint8_t* stream, int bytes);
    // SDL's event watch: tells `lost_` when SDL reports this device removed.
    static int watch(void* self, SDL_Event* event);

    VoiceMixer mixer_;
    const std::function<void()> lost_;
    std::string driver_;
    int bufferFrames_ = 0;
    std::atomic<uint32_t> id_{0}; // read by SDL's threads in the event watch
    // Until the first buffer, whether the audio thread is to ask for real-time scheduling; the
    // audio thread alone changes it.
    bool askRealTime_ = false;
    Tap tap_ = nullptr; // changed only while SDL holds the device's lock
    void* tapUser_ = nullptr;
    Probe probe_ = nullptr; // the same
    void* probeUser_ = nullptr;
};

} // namespace quorvel
