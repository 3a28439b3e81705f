// The backend itself: the environment it asks for, opening the device on a thread of its own,
// and telling what went wrong with it. Its decoded notes and its voices have files of their own.
#include "audio/sdlaudio.h"

#include "audio/decodequeue.h"
#include "audio/sdllibrary.h"
#include "audio/sdlplayer.h"
#include "audio/sounddevice.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace quorvel {

namespace {
// The furthest ahead of the stream a note is placed: a late strum's last string comes 300 ms after
// its first.
constexpr auto kMostAhead = std::chrono::milliseconds(1000);
constexpr const char* kServerLatency = "PULSE_LATENCY_MSEC";
bool serverLatencyAsked = false; // written before any thread starts, only read after

// Runs `work` on the owner's thread once its event loop comes round to it, unless the backend is
// gone by then. Without an application nothing runs it: waitDecoded() does the work then.
void onOwnersThread(const std::weak_ptr<SdlAudio*>& self, void (SdlAudio::*work)())
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [self, work] {
                if (auto audio = self.lock())
                    ((*audio)->*work)();
            },
            Qt::QueuedConnection);
    }
}
} // namespace

bool SdlAudio::askServerLatency()
{
    // SDL asks a PulseAudio server to hold one buffer ahead; libpulse takes the length from the
    // environment when a stream connects. The user's own setting stays.
    serverLatencyAsked =
        !std::getenv(kServerLatency) && setenv(kServerLatency, std::to_string(kServerAhead.count()).c_str(), 0) == 0;
    return serverLatencyAsked;
}

std::vector<std::string> SdlAudio::environmentOfOurOwn()
{
    if (serverLatencyAsked)
        return {kServerLatency};
    return {};
}

int SdlAudio::bufferFrames(std::string_view driver)
{
    return driver == "pipewire" ? kPipeWireFrames : kBufferFrames;
}

SdlAudio::Opened::Opened() = default;
SdlAudio::Opened::Opened(Opened&&) noexcept = default;
SdlAudio::Opened& SdlAudio::Opened::operator=(Opened&&) noexcept = default;
SdlAudio::Opened::~Opened() = default;

SdlAudio::Opened SdlAudio::openDevice(const std::function<void()>& lost)
{
    Opened opened;
    std::string why;
    if (!sdlLibrary(&why)) {
        std::fprintf(stderr, "quorvel: the sound library could not be loaded (%s); notes play silently\n", why.c_str());
        opened.fellBack = true;
        return opened;
    }
    opened.device = SoundDevice::open(nullptr, &SdlAudio::bufferFrames, kLatency, kMostAhead, why, lost);
    if (!opened.device) {
        std::fprintf(stderr, "quorvel: no sound card could be opened (%s); notes play silently\n", why.c_str());
        opened.fellBack = true;
        opened.device = SoundDevice::open("dummy", &SdlAudio::bufferFrames, kLatency, kMostAhead, why, lost);
        if (!opened.device)
            std::fprintf(stderr, "quorvel: the silent audio driver failed too (%s)\n", why.c_str());
    }
    sdlLibrary()->SDL_TLSCleanup(); // SDL keeps an error buffer for every thread that calls it
    return opened;
}

SdlAudio::SdlAudio(Opening opening, std::function<void()> beforeOpen,
                   std::function<void(const std::string& path)> beforeDecode)
    : beforeOpen_(std::move(beforeOpen)), beforeDecode_(std::move(beforeDecode)),
      self_(std::make_shared<SdlAudio*>(this))
{
    if (opening == Opening::Wait)
        settle(true);
}

void SdlAudio::startOpening()
{
    if (settled_ || opening_.valid())
        return;
    std::promise<Opened> opened;
    opening_ = opened.get_future();
    opener_ = std::thread([opened = std::move(opened), beforeOpen = std::move(beforeOpen_),
                           self = std::weak_ptr<SdlAudio*>(self_)]() mutable {
        if (beforeOpen)
            beforeOpen();
        opened.set_value(openDevice([self] { onOwnersThread(self, &SdlAudio::noticeLoss); }));
        // The players take up the device at once, not at their next use, so notes loaded
        // meanwhile are decoded before anyone plays them.
        onOwnersThread(self, &SdlAudio::takeUpDevice);
    });
}

SdlAudio::~SdlAudio()
{
    self_.reset();
    if (!settled_ && !opening_.valid())
        return; // never opened: nothing to close
    settle(true);
    decodeQueue_.reset(); // ends a decode under way
    device_.reset();  // the audio thread ends before the notes it plays go
    uses_.clear();
    replaced_.clear();
}

bool SdlAudio::settle(bool wait)
{
    if (settled_)
        return device_ != nullptr;
    if (!opening_.valid()) {
        if (!wait)
            return false;
        startOpening();
    }
    if (!wait && opening_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    Opened opened = opening_.get();
    opener_.join();
    settled_ = true;
    device_ = std::move(opened.device);
    if (device_) {
        uses_.resize(VoiceMixer::kVoices);
        decodeQueue_ = std::make_unique<DecodeQueue>(MixFormat{AUDIO_S16SYS, VoiceMixer::kChannels, SoundDevice::kRate},
                                                     beforeDecode_, [self = std::weak_ptr<SdlAudio*>(self_)] {
                                                         onOwnersThread(self, &SdlAudio::takeDecoded);
                                                     });
    }
    if (opened.fellBack)
        tell(Trouble::NoDevice);
    noticeLoss(); // a loss reported while the opening ended waited for this
    // Without a device the plays that waited for it are dropped.
    for (Player* p : std::set<Player*>(players_))
        p->take();
    return device_ != nullptr;
}

void SdlAudio::takeUpDevice()
{
    settle(false);
}

void SdlAudio::onTrouble(std::function<void(Trouble)> tell)
{
    tell_ = std::move(tell);
    for (Trouble t : troubles_)
        this->tell(t);
}

void SdlAudio::tell(Trouble trouble)
{
    troubles_.insert(trouble);
    if (tell_ && told_.insert(trouble).second)
        tell_(trouble);
}

void SdlAudio::noticeLoss()
{
    if (settled_ && device_ && device_->lost())
        tell(Trouble::DeviceLost);
}

bool SdlAudio::playable()
{
    if (!device_)
        return false;
    if (!device_->lost())
        return true;
    tell(Trouble::DeviceLost);
    return false;
}

bool SdlAudio::open()
{
    return settle(true);
}

std::string SdlAudio::driver()
{
    return settle(true) ? device_->driver() : "";
}

SoundDevice* SdlAudio::device()
{
    settle(true);
    return device_.get();
}

} // namespace quorvel
