#include "audio/sdlplayer.h"

#include "audio/decodequeue.h"

#include <utility>

namespace quorvel {

SdlAudio::Player::Player(SdlAudio& audio, std::string name, MixerVoice mode)
    : audio_(audio), name_(std::move(name)), mode_(mode)
{
    audio_.players_.insert(this);
}

SdlAudio::Player::~Player()
{
    halt();
    audio_.players_.erase(this);
    if (pending_)
        audio_.forgo(path_);
    note_.reset();
    audio_.release(); // what it played may go once nothing plays it
}

void SdlAudio::Player::setLoadpath(const std::string& path)
{
    // In a tick's handler (a chord loaded, a progression's end) the note it held sounds up to the
    // tick's moment, as the notes of the ticks before it do.
    const std::optional<TickTime> tick = tickBeingHandled();
    stop(tick ? std::optional(TickNote::startsChain(*tick)) : std::nullopt);
    const std::string old = std::exchange(path_, path);
    const bool waited = std::exchange(pending_, !path.empty());
    note_.reset();
    if (waited && old != path)
        audio_.forgo(old);
    audio_.release(); // the note it held may go once nothing plays it
    // Before the device is open the path waits; taking up the device asks for its note.
    audio_.settle(false);
    if (!audio_.opening())
        take();
}

int SdlAudio::Player::busystate() const
{
    if (waiting_)
        return kSounding;
    return voice_ >= 0 && audio_.plays(voice_, this, serial_) ? kSounding : 0;
}

void SdlAudio::Player::stop(std::optional<TickNote> tick)
{
    const bool held = holdsTicks();
    waiting_.reset();
    if (voice_ >= 0 && audio_.plays(voice_, this, serial_))
        audio_.haltVoice(voice_, tick);
    if (held)
        audio_.startWaitingPlays();
}

void SdlAudio::Player::take()
{
    if (!pending_)
        return;
    note_ = audio_.note(path_, waiting_.has_value());
    if (!note_ && audio_.decoding_.contains(path_))
        return;
    pending_ = false;
    audio_.startWaitingPlays();
}

void SdlAudio::Player::decoded(std::shared_ptr<DecodedNote> note)
{
    note_ = std::move(note);
    pending_ = false;
}

void SdlAudio::Player::startWaiting()
{
    if (!waiting_)
        return;
    const When when = waiting_->when;
    waiting_.reset();
    if (note_)
        begin(when);
}

void SdlAudio::Player::start(When when)
{
    // A play during start-up opens the device, and waits for it as for its note.
    if (audio_.opening()) {
        audio_.startOpening();
        audio_.settle(false);
    }
    // A tick's play also waits while an earlier tick's play waits for its note: the mixer chains
    // their notes in the order it is given them.
    if (pending_ || (isTick(when) && audio_.ticksHeld())) {
        waiting_ = Waiting{when, ++audio_.plays_};
        if (!audio_.opening())
            audio_.note(path_, true); // its note comes before those no play waits for
        return;
    }
    if (note_)
        begin(when);
}

void SdlAudio::Player::begin(When when)
{
    if (!audio_.playable())
        return;
    // An own player's play restarts its note: the note before fades out where the new one starts,
    // on its own voice. A pooled one leaves the one before ringing.
    const bool restarts = mode_ == MixerVoice::Own && voice_ >= 0 && audio_.plays(voice_, this, serial_);
    const int voice = audio_.freeVoice();
    // A play the mixer never takes leaves the player with the one it had.
    const uint64_t serial = ++audio_.serials_;
    if (audio_.startOn(voice, mode_ == MixerVoice::Pooled, note_, this, serial, when, restarts ? voice_ : -1) >= 0) {
        voice_ = voice;
        serial_ = serial;
    }
}

std::unique_ptr<NotePlayer> SdlAudio::createPlayer(const std::string& name, MixerVoice voice)
{
    return std::make_unique<Player>(*this, name, voice);
}

} // namespace quorvel
