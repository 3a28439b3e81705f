/*
 * Decodes notes on one worker thread that the constructor starts. Callers add notes with ask and
 * remove them with drop. The worker pops the front of asked_, decodes it outside the lock, and
 * queues the result in done_ for take unless it was dropped meanwhile. The first waitedFor_
 * entries of asked_ are the waited-for ones, so ask, drop and run each keep that count in step
 * with the queue.
 */
#include "audio/decodequeue.h"

#include "audio/notefilecheck.h"
#include "audio/sdllibrary.h"

#include <algorithm>
#include <utility>

namespace quorvel {

DecodeQueue::DecodeQueue(MixFormat format, std::function<void(const std::string&)> before,
                         std::function<void()> decoded)
    : format_(format), before_(std::move(before)), decoded_(std::move(decoded)), thread_([this] { run(); })
{
}

DecodeQueue::~DecodeQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // This also ends a decode under way, so join does not wait for it. Notes still queued are
        // never decoded.
        stopDecode_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void DecodeQueue::ask(const std::string& path, bool waitedFor)
{
    {
        std::lock_guard lock(mutex_);
        // A dropped current note may be asked for again and is queued anew.
        if (current_ == path && !currentDropped_)
            return; // under way
        auto it = std::find(asked_.begin(), asked_.end(), path);
        const auto place = static_cast<size_t>(it - asked_.begin());
        if (it != asked_.end()) {
            // For example, with [A(waited), B, C] and waitedFor_ 1, asking for C as waited moves
            // it to give [A, C, B] with waitedFor_ 2.
            if (!waitedFor || place < waitedFor_)
                return;
            asked_.erase(it);
        }
        if (waitedFor)
            asked_.insert(asked_.begin() + static_cast<std::ptrdiff_t>(waitedFor_++), path);
        else
            asked_.push_back(path);
    }
    wake_.notify_all();
}

void DecodeQueue::drop(const std::string& path)
{
    std::lock_guard lock(mutex_);
    if (current_ == path) {
        currentDropped_ = true;
        stopDecode_ = true;
    }
    if (auto it = std::find(asked_.begin(), asked_.end(), path); it != asked_.end()) {
        // Leaving the waited-for section shrinks it by one.
        if (static_cast<size_t>(it - asked_.begin()) < waitedFor_)
            --waitedFor_;
        asked_.erase(it);
    }
}

std::vector<DecodeQueue::Decoded> DecodeQueue::take()
{
    std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
}

void DecodeQueue::wait()
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return asked_.empty() && !current_; });
}

void DecodeQueue::run()
{
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(mutex_);
            // stopping_ is checked before the queue, so pending asks are abandoned at shutdown.
            wake_.wait(lock, [this] { return stopping_ || !asked_.empty(); });
            if (stopping_)
                break;
            path = std::move(asked_.front());
            asked_.pop_front();
            // The front is always inside the waited-for section whenever that section is
            // non-empty.
            if (waitedFor_ > 0)
                --waitedFor_;
            current_ = path;
            currentDropped_ = false;
            stopDecode_ = false;
        }
        if (before_)
            before_(path);
        Decoded decoded = decode(path);
        bool handedBack = false;
        {
            std::lock_guard lock(mutex_);
            if (!currentDropped_) {
                done_.push_back(std::move(decoded));
                handedBack = true;
            }
            current_.reset();
        }
        // This wakes wait(), which also needs current_ cleared.
        wake_.notify_all();
        // The callback runs outside the lock, so it may call take or ask.
        if (handedBack && decoded_)
            decoded_();
    }
    if (const SdlLibrary* sdl = sdlLibrary())
        sdl->SDL_TLSCleanup(); // SDL keeps an error buffer for every thread that calls it
}

DecodeQueue::Decoded DecodeQueue::decode(const std::string& path) const
{
    Decoded d{path, nullptr, {}};
    // Only a regular file of a note's size reaches the decoder, read whole without blocking.
    std::vector<unsigned char> bytes;
    if (const NoteFileFault fault = readNoteFile(path, bytes); fault != NoteFileFault::None) {
        d.why = describe(fault);
        return d;
    }
    auto note = std::make_shared<DecodedNote>();
    // decodeNote can stop early through stopDecode_; any failure leaves the note null with why
    // set.
    if (!decodeNote(bytes, format_, note->bytes, d.why, &stopDecode_, &d.afterCheck))
        return d;
    note->bytes.shrink_to_fit();
    d.note = std::move(note);
    return d;
}

} // namespace quorvel
