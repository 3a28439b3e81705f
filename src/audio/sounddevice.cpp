#include "audio/sounddevice.h"

#include "audio/realtime.h"
#include "audio/sdllibrary.h"

#include <cstring>
#include <mutex>

#include <unistd.h>

namespace quorvel {

namespace {
// Only called once the library is loaded.
const SdlLibrary& sdl()
{
    return *sdlLibrary();
}

// Held while SDL's audio part is started, a device opened or closed, or the audio part stopped:
// SDL guards none of them against another thread doing the same. Events come with the audio
// part, so that SDL guards its list of event watches.
std::mutex& sdlAudioCalls()
{
    static std::mutex calls;
    return calls;
}
constexpr Uint32 kSubsystems = SDL_INIT_AUDIO | SDL_INIT_EVENTS;

// Drivers that feed no sound card or server keep no deadline; SDL's disk driver may even be told
// to mix without pausing, which a real-time thread would do before every other thread.
bool feedsADevice(const char* driver)
{
    return driver && std::strcmp(driver, "disk") != 0 && std::strcmp(driver, "dummy") != 0;
}
} // namespace

SoundDevice::SoundDevice(std::chrono::milliseconds latency, std::chrono::milliseconds mostAhead,
                         std::function<void()> lost)
    : mixer_(kRate, latency, mostAhead), lost_(std::move(lost))
{
}

std::unique_ptr<SoundDevice> SoundDevice::open(const char* driver, BufferFrames bufferFrames, std::chrono::milliseconds latency,
                                               std::chrono::milliseconds mostAhead, std::string& why,
                                               std::function<void()> lost)
{
    std::unique_lock calls(sdlAudioCalls());
    // SDL would turn Ctrl+C and kill into a quit event that nothing here reads.
    sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // With `driver` set, that driver is forced even over SDL_AUDIODRIVER in the environment, and
    // only for this opening: a later backend chooses afresh.
    if (driver)
        sdl().SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const bool initialised = sdl().SDL_InitSubSystem(kSubsystems) == 0;
    if (driver)
        sdl().SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!initialised) {
        why = sdl().SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SoundDevice> device(new SoundDevice(latency, mostAhead, std::move(lost)));
    // Watched before the device opens: SDL may find it gone at its first buffer.
    sdl().SDL_AddEventWatch(&SoundDevice::watch, device.get());
    const char* name = sdl().SDL_GetCurrentAudioDriver();
    device->driver_ = name ? name : "";
    device->bufferFrames_ = bufferFrames(device->driver_);
    device->askRealTime_ = feedsADevice(name);
    // Signed 16-bit stereo at our rate, whatever the device takes: SDL converts if it must.
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = VoiceMixer::kChannels;
    want.samples = static_cast<Uint16>(device->bufferFrames_);
    want.callback = &SoundDevice::callback;
    want.userdata = device.get();
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        why = sdl().SDL_GetError();
        calls.unlock(); // the device's end stops SDL's audio part again
        return nullptr;
    }
    device->id_.store(id, std::memory_order_release);
    sdl().SDL_PauseAudioDevice(id, 0);
    calls.unlock();
    // Lost before its id was known, its report went by unrecognised.
    if (device->lost() && device->lost_)
        device->lost_();
    return device;
}

SoundDevice::~SoundDevice()
{
    std::lock_guard calls(sdlAudioCalls());
    sdl().SDL_DelEventWatch(&SoundDevice::watch, this); // waits for a report under way
    if (const SDL_AudioDeviceID id = this->id(); id != 0)
        sdl().SDL_CloseAudioDevice(id); // waits for the audio thread to end
    sdl().SDL_QuitSubSystem(kSubsystems);
}

int SoundDevice::watch(void* self, SDL_Event* event)
{
    auto* d = static_cast<SoundDevice*>(self);
    if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture
        && event->adevice.which == d->id_.load(std::memory_order_acquire) && d->lost_)
        d->lost_();
    return 0;
}

bool SoundDevice::lost() const
{
    return sdl().SDL_GetAudioDeviceStatus(id()) == SDL_AUDIO_STOPPED;
}

void SoundDevice::setTap(Tap tap, void* user)
{
    sdl().SDL_LockAudioDevice(id());
    tap_ = tap;
    tapUser_ = user;
    sdl().SDL_UnlockAudioDevice(id());
}

void SoundDevice::setProbe(Probe probe, void* user)
{
    sdl().SDL_LockAudioDevice(id());
    probe_ = probe;
    probeUser_ = user;
    sdl().SDL_UnlockAudioDevice(id());
}

void SoundDevice::callback(void* self, uint8_t* stream, int bytes)
{
    auto* d = static_cast<SoundDevice*>(self);
    if (d->probe_)
        d->probe_(true, d->probeUser_);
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
    if (d->probe_)
        d->probe_(false, d->probeUser_);
}

} // namespace quorvel
