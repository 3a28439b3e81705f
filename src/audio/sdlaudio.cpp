#include "audio/sdlaudio.h"

#include "audio/decodequeue.h"
#include "audio/sdllibrary.h"
#include "audio/sdlplayer.h"
#include "audio/sounddevice.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#include <utility>

namespace quorvel {

namespace {
// A full ring of orders waits this long for a mixer that mixes no buffer before it is dropped.
constexpr auto kStopped = std::chrono::milliseconds(100);
// How soon the notes only the mixer may still read are looked at again: the mixer takes the
// orders that replaced them at its next buffer, a note played to its end is done with.
constexpr auto kReleaseAfter = std::chrono::milliseconds(100);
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
    opened.device = SoundDevice::open(nullptr, kBufferFrames, kLatency, kMostAhead, why, lost);
    if (!opened.device) {
        std::fprintf(stderr, "quorvel: no sound card could be opened (%s); notes play silently\n", why.c_str());
        opened.fellBack = true;
        opened.device = SoundDevice::open("dummy", kBufferFrames, kLatency, kMostAhead, why, lost);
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

void SdlAudio::waitDecoded()
{
    if (!settled_ && !opening_.valid())
        return; // nothing is asked for before the opening
    settle(true);
    if (decodeQueue_)
        decodeQueue_->wait();
    takeDecoded();
}

void SdlAudio::takeDecoded()
{
    if (!decodeQueue_)
        return;
    std::map<std::string, std::shared_ptr<DecodedNote>> decoded;
    for (DecodeQueue::Decoded& d : decodeQueue_->take()) {
        decoding_.erase(d.path);
        if (d.note)
            cache_[d.path] = d.note;
        else if (reported_.insert(d.path).second) {
            std::fprintf(stderr, "quorvel: cannot play %s: %s\n", d.path.c_str(), d.why.c_str());
            if (d.afterCheck && tellRefused_)
                tellRefused_(d.path, d.why);
        }
        decoded[d.path] = std::move(d.note);
    }
    for (Player* p : players_)
        for (const auto& [path, note] : decoded)
            if (p->waitsFor(path))
                p->decoded(note);
    startWaitingPlays();
}

bool SdlAudio::ticksHeld() const
{
    return std::any_of(players_.begin(), players_.end(), [](const Player* p) { return p->holdsTicks(); });
}

void SdlAudio::startWaitingPlays()
{
    uint64_t held = std::numeric_limits<uint64_t>::max();
    for (const Player* p : players_)
        if (p->holdsTicks())
            held = std::min(held, p->waitingSince());
    std::vector<Player*> ready;
    for (Player* p : players_)
        if (p->mayStart(held))
            ready.push_back(p);
    // A tick's note after the notes of earlier ticks, so that the mixer chains them.
    std::sort(ready.begin(), ready.end(), [](const Player* a, const Player* b) { return a->waitingSince() < b->waitingSince(); });
    for (Player* p : ready)
        p->startWaiting();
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

size_t SdlAudio::decodedNotesHeld()
{
    waitCarriedOut(); // a note lives until the mixer has taken the order that replaced it
    size_t n = 0;
    for (const auto& [path, weak] : cache_)
        n += weak.expired() ? 0 : 1;
    return n;
}

std::shared_ptr<DecodedNote> SdlAudio::note(const std::string& path, bool waitedFor)
{
    if (!device_ || path.empty())
        return nullptr;
    if (auto it = cache_.find(path); it != cache_.end())
        if (auto shared = it->second.lock())
            return shared;
    if (decoding_.insert(path).second || waitedFor)
        decodeQueue_->ask(path, waitedFor);
    return nullptr;
}

void SdlAudio::forgo(const std::string& path)
{
    if (!decoding_.contains(path))
        return;
    for (const Player* p : players_)
        if (p->waitsFor(path))
            return;
    decoding_.erase(path);
    decodeQueue_->drop(path);
}

int SdlAudio::freeVoice()
{
    // From where the last search ended, so that a voice just halted is not taken again at once
    // while the mixer may not have seen the halt.
    for (int i = 0; i < VoiceMixer::kVoices; ++i) {
        const int v = (nextVoice_ + i) % VoiceMixer::kVoices;
        if (!sounding(v)) {
            nextVoice_ = (v + 1) % VoiceMixer::kVoices;
            return v;
        }
    }
    // Every voice sounds: the oldest pooled play gives way, or else the oldest of all.
    int oldest = -1;
    for (int v = 0; v < VoiceMixer::kVoices; ++v) {
        const VoiceUse& u = uses_[static_cast<size_t>(v)];
        const VoiceUse* o = oldest < 0 ? nullptr : &uses_[static_cast<size_t>(oldest)];
        if (!o || (u.pooled && !o->pooled) || (u.pooled == o->pooled && u.serial < o->serial))
            oldest = v;
    }
    return oldest;
}

int SdlAudio::startOn(int voice, bool pooled, const std::shared_ptr<DecodedNote>& note, const void* owner,
                      uint64_t serial, std::optional<TickTime> due)
{
    release();
    VoiceMixer::Order order;
    order.kind = VoiceMixer::Order::Kind::Play;
    order.voice = static_cast<uint16_t>(voice);
    order.samples = note->samples();
    order.frames = note->frames();
    order.timed = due.has_value();
    order.due = due.value_or(TickTime{});
    if (!give(order))
        return -1;
    VoiceUse& use = uses_[static_cast<size_t>(voice)];
    if (use.note)
        replaced_.push_back(Replaced{device_->mixer().pushed(), std::move(use.note)});
    use = VoiceUse{note, owner, serial, device_->mixer().pushed(), true, pooled};
    return voice;
}

bool SdlAudio::give(const VoiceMixer::Order& order)
{
    VoiceMixer& mixer = device_->mixer();
    int64_t frames = mixer.frames();
    auto since = std::chrono::steady_clock::now();
    while (!mixer.give(order)) {
        // Only a mixer that no longer mixes leaves a thousand orders untaken; while it still mixes,
        // it takes them all at its next buffer.
        if (stoppedAt_ == frames)
            return false;
        if (mixer.frames() != frames) {
            frames = mixer.frames();
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > kStopped) {
            stoppedAt_ = frames;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stoppedAt_.reset();
    return true;
}

bool SdlAudio::sounding(int voice) const
{
    const VoiceUse& use = uses_[static_cast<size_t>(voice)];
    if (!use.plays)
        return false;
    const VoiceMixer& mixer = device_->mixer();
    if (use.order > mixer.taken())
        return true;
    return mixer.frames() < mixer.endsAt(voice);
}

void SdlAudio::release()
{
    if (!device_)
        return;
    const VoiceMixer& mixer = device_->mixer();
    const uint64_t taken = mixer.taken();
    while (!replaced_.empty() && replaced_.front().order <= taken)
        replaced_.pop_front();
    // And the notes of voices halted or played to their end: a silent voice keeps nothing alive.
    for (int v = 0; v < VoiceMixer::kVoices; ++v) {
        VoiceUse& use = uses_[static_cast<size_t>(v)];
        if (use.note && use.order <= taken && !sounding(v))
            use.note.reset();
    }
    if (keptForTheMixerAlone())
        releaseLater();
}

bool SdlAudio::keptForTheMixerAlone() const
{
    std::set<const DecodedNote*> held;
    for (const Player* p : players_)
        if (const DecodedNote* n = p->holds())
            held.insert(n);
    for (const Replaced& r : replaced_)
        if (!held.contains(r.note.get()))
            return true;
    for (const VoiceUse& use : uses_)
        if (use.note && !held.contains(use.note.get()))
            return true;
    return false;
}

void SdlAudio::releaseLater()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (releaseDue_ || !app)
        return;
    releaseDue_ = true;
    QTimer::singleShot(kReleaseAfter, app, [self = std::weak_ptr<SdlAudio*>(self_)] {
        if (auto audio = self.lock()) {
            (*audio)->releaseDue_ = false;
            ++(*audio)->releaseRounds_;
            (*audio)->release();
        }
    });
}

bool SdlAudio::holds(const std::string& path) const
{
    const auto it = cache_.find(path);
    return it != cache_.end() && !it->second.expired();
}

bool SdlAudio::waitCarriedOut()
{
    if (!settle(true))
        return true;
    const VoiceMixer& mixer = device_->mixer();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mixer.taken() < mixer.pushed()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    release();
    return true;
}

std::vector<int64_t> SdlAudio::soundingStarts()
{
    std::vector<int64_t> starts;
    if (!waitCarriedOut() || !device_)
        return starts;
    for (int v = 0; v < VoiceMixer::kVoices; ++v)
        if (sounding(v) && uses_[static_cast<size_t>(v)].note)
            starts.push_back(device_->mixer().endsAt(v) - uses_[static_cast<size_t>(v)].note->frames());
    std::sort(starts.begin(), starts.end());
    return starts;
}

bool SdlAudio::plays(int voice, const void* owner, uint64_t serial) const
{
    if (!device_ || device_->lost())
        return false;
    const VoiceUse& use = uses_[static_cast<size_t>(voice)];
    return use.owner == owner && use.serial == serial && sounding(voice);
}

void SdlAudio::haltVoice(int voice)
{
    release();
    VoiceMixer::Order order;
    order.voice = static_cast<uint16_t>(voice);
    if (!give(order))
        return;
    VoiceUse& use = uses_[static_cast<size_t>(voice)];
    use.order = device_->mixer().pushed();
    use.plays = false;
}

} // namespace quorvel
