#include "audio/sounddevice.h"

#include "audio/realtime.h"
#include "audio/sdllibrary.h"

#include <cstring>

#include <unistd.h>

namespace quorvel {

namespace {
// Only called once the library is loaded.
const SdlLibrary& sdl()
{
    return *sdlLibrary();
}

// Drivers that feed no sound card or server keep no deadline; SDL's disk driver may even be told
// to mix without pausing, which a real-time thread would do before every other thread.
bool feedsADevice(const char* driver)
{
    return driver && std::strcmp(driver, "disk") != 0 && std::strcmp(driver, "dummy") != 0;
}
} // namespace

SoundDevice::SoundDevice(int bufferFrames, std::chrono::milliseconds latency, std::chrono::milliseconds mostAhead)
    : mixer_(kRate, latency, mostAhead), bufferFrames_(bufferFrames)
{
}

std::unique_ptr<SoundDevice> SoundDevice::open(const char* driver, int bufferFrames, std::chrono::milliseconds latency,
                                               std::chrono::milliseconds mostAhead, std::string& why)
{
    // SDL would turn Ctrl+C and kill into a quit event that nothing here reads.
    sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // With `driver` set, that driver is forced even over SDL_AUDIODRIVER in the environment, and
    // only for this opening: a later backend chooses afresh.
    if (driver)
        sdl().SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const bool initialised = sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (driver)
        sdl().SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!initialised) {
        why = sdl().SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SoundDevice> device(new SoundDevice(bufferFrames, latency, mostAhead));
    const char* name = sdl().SDL_GetCurrentAudioDriver();
    device->driver_ = name ? name : "";
    device->askRealTime_ = feedsADevice(name);
    // Signed 16-bit stereo at our rate, whatever the device takes: SDL converts if it must.
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = VoiceMixer::kChannels;
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = &SoundDevice::callback;
    want.userdata = device.get();
    SDL_AudioSpec have{};
    device->id_ = sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device->id_ == 0) {
        why = sdl().SDL_GetError();
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    sdl().SDL_PauseAudioDevice(device->id_, 0);
    return device;
}

SoundDevice::~SoundDevice()
{
    if (id_ == 0)
        return;
    sdl().SDL_CloseAudioDevice(id_); // waits for the audio thread to end
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundDevice::lost() const
{
    return markedLost_.load(std::memory_order_relaxed) || sdl().SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED;
}

void SoundDevice::setTap(Tap tap, void* user)
{
    sdl().SDL_LockAudioDevice(id_);
    tap_ = tap;
    tapUser_ = user;
    sdl().SDL_UnlockAudioDevice(id_);
}

void SoundDevice::callback(void* self, uint8_t* stream, int bytes)
{
    auto* d = static_cast<SoundDevice*>(self);
    if (d->askRealTime_) {
        // An ordinary thread may wait milliseconds behind others on a busy desktop, and a buffer
        // that late can run a sound server's stream dry: a gap in the note. Some drivers mix on
        // their sound library's own thread, already real-time at a priority of its own, which
        // stays. Refused, the thread keeps the priority it had. Once, at the first buffer.
        d->askRealTime_ = false;
        if (!runsRealTime(static_cast<int>(gettid())))
            runThisThreadRealTime();
    }
    const int frames = bytes / static_cast<int>(sizeof(int16_t) * VoiceMixer::kChannels);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    d->mixer_.mix(samples, frames, std::chrono::steady_clock::now());
    if (d->tap_)
        d->tap_(samples, frames, d->tapUser_);
}

} // namespace quorvel
