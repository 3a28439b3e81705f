#pragma once
#include "audio/sdlaudio.h"

namespace quorvel {

// A note player of SdlAudio: one voice of the mixer at a time, its own (a play restarts it) or a
// fresh one at every play (pooled: overlapping notes are not cut).
class SdlAudio::Player : public NotePlayer {
public:
    Player(SdlAudio& audio, std::string name, MixerVoice mode);
    ~Player() override;

    const std::string& name() const override { return name_; }
    void setLoadpath(const std::string& path) override;
    const std::string& loadpath() const override { return path_; }
    void setSelfstart(bool) override {} // a loaded note never starts by itself
    int busystate() const override;
    void setPlaypos(double) override {} // every play starts the note from its beginning
    void play() override { start(Soon{}); }
    void play(TickNote tick) override { start(tick); }
    void play(PressNote press) override { start(press); }
    void halt() override { stop(std::nullopt); }
    void halt(TickNote tick) override { stop(tick); }

    // Takes the note of the path loaded, once the device has settled: at hand, asked for (the
    // player then waits for it), or none.
    void take();
    // The note of the path it waited for, decoded (or null: no note).
    void decoded(std::shared_ptr<DecodedNote> note);
    bool waitsFor(const std::string& path) const { return pending_ && path_ == path; }
    // The decoded note it holds, if any.
    const DecodedNote* holds() const { return note_.get(); }
    // When its waiting play was asked for; plays that waited start in that order.
    uint64_t waitingSince() const { return waiting_ ? waiting_->order : 0; }
    // A tick's play waits for its note: the ticks' plays asked after it wait for it.
    bool holdsTicks() const { return waiting_ && isTick(waiting_->when) && pending_; }
    // Its waiting play may start once the ticks' plays asked before `held` have started.
    bool mayStart(uint64_t held) const { return waiting_ && !pending_ && (!isTick(waiting_->when) || waiting_->order < held); }
    // Starts the play that waited for the note, or drops it when there is no note.
    void startWaiting();

private:
    void start(When when);
    void begin(When when);
    void stop(std::optional<TickNote> tick);

    SdlAudio& audio_;
    std::string name_;
    MixerVoice mode_;
    int voice_ = -1; // its latest play's
    uint64_t serial_ = 0;
    std::string path_;
    bool pending_ = false; // path_'s note is not taken up yet
    std::shared_ptr<DecodedNote> note_;
    // A play asked for before its note was ready; a later play or a halt replaces it.
    struct Waiting {
        When when;
        uint64_t order;
    };
    std::optional<Waiting> waiting_;
};

} // namespace quorvel
