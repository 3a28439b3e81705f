// The backend's decoded notes: asking for them, taking them up, and the plays that waited for them.
#include "audio/sdlaudio.h"

#include "audio/decodequeue.h"
#include "audio/sdlplayer.h"
#include "platform/programfolder.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace quorvel {

void SdlAudio::waitDecoded()
{
    if (!settled_ && !opening_.valid())
        return; // nothing is asked for before the opening
    // Waits for the opening to end and takes up the device, which asks for the notes players were
    // given before it, so the queue below has them all to wait for.
    settle(true);
    if (decodeQueue_)
        decodeQueue_->wait();
    takeDecoded();
}

void SdlAudio::takeDecoded()
{
    if (!decodeQueue_)
        return;
    // Failures are collected too, with a null note, so that players waiting for a path that cannot
    // be decoded stop waiting and their waiting plays are dropped instead of started.
    std::map<std::string, std::shared_ptr<DecodedNote>> decoded;
    for (DecodeQueue::Decoded& d : decodeQueue_->take()) {
        decoding_.erase(d.path);
        if (d.note)
            cache_[d.path] = d.note;
        else if (reported_.insert(d.path).second) {
            std::fprintf(stderr, "quorvel: cannot play %s: %s\n", shownPath(d.path).c_str(), d.why.c_str());
            if (d.afterCheck && tellRefused_)
                tellRefused_(d.path, d.why);
        }
        decoded[d.path] = std::move(d.note);
    }
    // The notes are handed out before startWaitingPlays, so the plays that waited find their notes
    // in place.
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
    // The earliest play still held by a tick waiting for its note; the maximum stands for none
    // held.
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
    // A path already asked for is asked again only when a play waits for it, so it moves ahead of
    // the notes no play waits for.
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
    // A path is dropped from the queue only when no player still waits for it.
    decoding_.erase(path);
    decodeQueue_->drop(path);
}

bool SdlAudio::holds(const std::string& path) const
{
    const auto it = cache_.find(path);
    return it != cache_.end() && !it->second.expired();
}

} // namespace quorvel
