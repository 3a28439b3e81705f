// The backend's voices: orders to the mixer, what sounds, and releasing the notes voices played.
#include "audio/sdlaudio.h"

#include "audio/decodequeue.h"
#include "audio/sdlplayer.h"
#include "audio/sounddevice.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace quorvel {

namespace {
// A full ring of orders waits this long for a mixer that mixes no buffer before it is dropped.
constexpr auto kStopped = std::chrono::milliseconds(100);
// How soon the notes only the mixer may still read are looked at again: the mixer takes the
// orders that replaced them at its next buffer, a note played to its end is done with.
constexpr auto kReleaseAfter = std::chrono::milliseconds(100);
} // namespace

int SdlAudio::freeVoice()
{
    // A voice whose note still fades out, or is still to be halted, is not free. From where the
    // last search ended, so that the voices are taken in turn.
    for (int i = 0; i < VoiceMixer::kVoices; ++i) {
        const int v = (nextVoice_ + i) % VoiceMixer::kVoices;
        if (!busy(v)) {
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
                      uint64_t serial, const When& when, int stops)
{
    release();
    using Order = VoiceMixer::Order;
    Order order;
    order.kind = Order::Kind::Play;
    order.voice = static_cast<uint16_t>(voice);
    order.samples = note->samples();
    order.frames = note->frames();
    if (const auto* tick = std::get_if<TickNote>(&when)) {
        order.at = Order::At::Tick;
        order.tick = *tick;
    } else if (const auto* press = std::get_if<PressNote>(&when)) {
        order.at = Order::At::Press;
        order.tick = TickNote::startsChain(press->at);
    }
    order.stops = stops == voice ? -1 : stops;
    if (!give(order))
        return -1;
    const uint64_t given = device_->mixer().pushed();
    if (order.stops >= 0) {
        // The note it restarts fades out from where this one starts: it is no play any more, and
        // the mixer may read it until this order is taken and its fade mixed.
        VoiceUse& old = uses_[static_cast<size_t>(order.stops)];
        old.order = given;
        old.plays = false;
    }
    VoiceUse& use = uses_[static_cast<size_t>(voice)];
    if (use.note)
        replaced_.push_back(Replaced{given, std::move(use.note)});
    use = VoiceUse{note, owner, serial, given, true, pooled};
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

bool SdlAudio::busy(int voice) const
{
    const VoiceUse& use = uses_[static_cast<size_t>(voice)];
    if (use.order == 0)
        return false; // never given an order
    const VoiceMixer& mixer = device_->mixer();
    if (use.order > mixer.taken())
        return true;
    return mixer.frames() < mixer.endsAt(voice);
}

bool SdlAudio::sounding(int voice) const
{
    return uses_[static_cast<size_t>(voice)].plays && busy(voice);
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
        if (use.note && use.order <= taken && !busy(v))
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
            starts.push_back(device_->mixer().startsAt(v));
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

void SdlAudio::haltVoice(int voice, std::optional<TickNote> tick)
{
    release();
    VoiceMixer::Order order;
    order.voice = static_cast<uint16_t>(voice);
    if (tick) {
        order.at = VoiceMixer::Order::At::Tick;
        order.tick = *tick;
    }
    if (!give(order))
        return;
    VoiceUse& use = uses_[static_cast<size_t>(voice)];
    use.order = device_->mixer().pushed();
    use.plays = false;
}

} // namespace quorvel
