/*
 * Fake note players for tests: each Player registers itself in FakeAudio's players_ under its name
 * and writes every operation, busystate reads included, to the shared log_, with plays and halts
 * also kept in starts_ and halts_. busy_ becomes kSounding on play and 0 on halt or loadpath, and
 * setBusystate and silenceAll overwrite it directly. A newer player with the same name replaces
 * the older one in the map.
 */
#include "support/fakeaudio.h"

#include <algorithm>
#include <cstdio>

namespace quorvel {

class FakeAudio::Player : public NotePlayer {
public:
    Player(FakeAudio& audio, std::string name) : audio_(audio), name_(std::move(name))
    {
        audio_.players_[name_] = this;
    }
    ~Player() override
    {
        // Erases only its own entry, so destroying a player that a same-named newer one replaced
        // leaves the newer one registered.
        auto it = audio_.players_.find(name_);
        if (it != audio_.players_.end() && it->second == this)
            audio_.players_.erase(it);
    }

    const std::string& name() const override { return name_; }
    void setLoadpath(const std::string& path) override
    {
        path_ = path;
        busy_ = 0;
        record("loadpath", path);
    }
    const std::string& loadpath() const override { return path_; }
    void setSelfstart(bool on) override { record("selfstart", on ? "True" : "False"); }
    int busystate() const override
    {
        // Reads are logged as well, with the value returned.
        record("busystate", std::to_string(busy_));
        return busy_;
    }
    void setPlaypos(double seconds) override
    {
        char text[32];
        // One decimal place, so 2 seconds logs as "2.0".
        std::snprintf(text, sizeof text, "%.1f", seconds);
        record("playpos", text);
    }
    void play() override { start(std::nullopt); }
    void play(TickNote tick) override { start(tick); }
    // A press becomes a tick that starts a chain at its moment, marked as pressed.
    void play(PressNote press) override { start(TickNote::startsChain(press.at), true); }
    void halt() override { stop(std::nullopt); }
    void halt(TickNote tick) override { stop(tick); }

    int busy_ = 0;

private:
    void start(std::optional<TickNote> tick, bool pressed = false)
    {
        busy_ = kSounding;
        record("play", path_);
        audio_.starts_.push_back({name_, tick, pressed});
    }
    void stop(std::optional<TickNote> tick)
    {
        busy_ = 0;
        record("halt", "");
        audio_.halts_.push_back({name_, tick});
    }
    void record(const char* op, std::string value) const
    {
        audio_.log_.push_back({name_, op, std::move(value)});
    }
    FakeAudio& audio_;
    std::string name_;
    std::string path_;
};

std::unique_ptr<NotePlayer> FakeAudio::createPlayer(const std::string& name, MixerVoice)
{
    // The mixer voice is ignored.
    return std::make_unique<Player>(*this, name);
}

std::vector<FakeAudio::Op> FakeAudio::ops(const std::vector<std::string>& kinds) const
{
    std::vector<Op> out;
    for (const Op& o : log_)
        if (std::find(kinds.begin(), kinds.end(), o.op) != kinds.end())
            out.push_back(o);
    return out;
}

NotePlayer* FakeAudio::player(const std::string& name) const
{
    auto it = players_.find(name);
    return it == players_.end() ? nullptr : it->second;
}

void FakeAudio::setBusystate(const std::string& name, int value)
{
    if (auto it = players_.find(name); it != players_.end())
        it->second->busy_ = value;
}

void FakeAudio::silenceAll()
{
    for (auto& [name, p] : players_)
        p->busy_ = 0;
}

} // namespace quorvel
