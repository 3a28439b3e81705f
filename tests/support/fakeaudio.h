#pragma once
#include "audio/noteplayer.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Test players: every operation goes into one ordered log; busystate follows play and halt
// unless a test sets it.
class FakeAudio : public AudioBackend {
public:
    struct Op {
        std::string player;
        std::string op;    // loadpath, selfstart, busystate, playpos, play, halt
        std::string value; // what was written or read
        bool operator==(const Op&) const = default;
    };

    std::unique_ptr<NotePlayer> createPlayer(const std::string& name, MixerVoice voice = MixerVoice::Own) override;
    void onTrouble(std::function<void(Trouble)> tell) override { tell_ = std::move(tell); }
    // Tells the window of a trouble, as a backend that met it does.
    void meet(Trouble trouble)
    {
        if (tell_)
            tell_(trouble);
    }

    void onNoteRefused(NoteRefused tell) override { tellRefused_ = std::move(tell); }
    // Tells the window of a note that passed the check and could not be decoded.
    void refuse(const std::string& path, const std::string& why)
    {
        if (tellRefused_)
            tellRefused_(path, why);
    }

    // Every play, with the tick it was given (none for a play as soon as possible; a click's
    // moment as a tick that begins its chain, `pressed`).
    struct Start {
        std::string player;
        std::optional<TickNote> tick;
        bool pressed = false;
        bool operator==(const Start&) const = default;
    };
    // Every halt, with the tick it was given (none for a halt as soon as possible).
    struct Halt {
        std::string player;
        std::optional<TickNote> tick;
        bool operator==(const Halt&) const = default;
    };

    std::vector<Op>& log() { return log_; }
    const std::vector<Start>& starts() const { return starts_; }
    const std::vector<Halt>& halts() const { return halts_; }
    void clearLog()
    {
        log_.clear();
        starts_.clear();
        halts_.clear();
    }
    // Log entries of one kind, or of several, in order.
    std::vector<Op> ops(const std::vector<std::string>& kinds) const;

    NotePlayer* player(const std::string& name) const;
    void setBusystate(const std::string& name, int value);
    // Notes end: every player stops sounding.
    void silenceAll();
    size_t playerCount() const { return players_.size(); }

private:
    class Player;
    friend class Player;
    std::vector<Op> log_;
    std::vector<Start> starts_;
    std::vector<Halt> halts_;
    std::map<std::string, Player*> players_;
    std::function<void(Trouble)> tell_;
    NoteRefused tellRefused_;
};

} // namespace quorvel
