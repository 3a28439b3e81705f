/*
 * Decodes note files on one worker thread: ask() queues paths, and run() takes them one at a time,
 * decodes each outside the lock and appends the result for take() to collect. The destructor
 * raises stopping_, which both ends the loop and cuts short a decode under way.
 */
#include "audio/notedecoding.h"

#include "audio/notefilecheck.h"
#include "audio/sdllibrary.h"

#include <utility>

namespace quorvel {

// thread_ is the last member, so the worker starts only once the callbacks, format and lock it
// uses are built.
NoteDecoding::NoteDecoding(MixFormat format, std::function<void(const std::string&)> before,
                           std::function<void()> decoded)
    : format_(format), before_(std::move(before)), decoded_(std::move(decoded)), thread_([this] { run(); })
{
}

NoteDecoding::~NoteDecoding()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void NoteDecoding::ask(const std::string& path)
{
    {
        std::lock_guard lock(mutex_);
        asked_.push_back(path);
    }
    wake_.notify_all();
}

std::vector<NoteDecoding::Decoded> NoteDecoding::take()
{
    std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
}

void NoteDecoding::wait()
{
    std::unique_lock lock(mutex_);
    // busy_ is needed as well, because asked_ is already empty from the moment run() pops the last
    // path until that path's result is stored.
    wake_.wait(lock, [this] { return asked_.empty() && !busy_; });
}

void NoteDecoding::run()
{
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !asked_.empty(); });
            // Paths still queued at shutdown are dropped undecoded.
            if (stopping_)
                break;
            path = std::move(asked_.front());
            asked_.pop_front();
            busy_ = true;
        }
        if (before_)
            before_(path);
        Decoded decoded = decode(path);
        {
            std::lock_guard lock(mutex_);
            done_.push_back(std::move(decoded));
            busy_ = false;
        }
        // This also wakes wait(), whose condition may hold now.
        wake_.notify_all();
        if (decoded_)
            decoded_();
    }
    if (const SdlLibrary* sdl = sdlLibrary())
        sdl->SDL_TLSCleanup(); // SDL keeps an error buffer for every thread that calls it
}

NoteDecoding::Decoded NoteDecoding::decode(const std::string& path) const
{
    Decoded d{path, nullptr, {}};
    // Only a regular file of a note's size reaches the decoder, read whole without blocking.
    std::vector<unsigned char> bytes;
    if (const NoteFileFault fault = readNoteFile(path, bytes); fault != NoteFileFault::None) {
        d.why = describe(fault);
        return d;
    }
    auto note = std::make_shared<DecodedNote>();
    // On failure, note stays null and why carries the decoder's reason.
    if (!decodeNote(bytes, format_, note->bytes, d.why, &stopping_))
        return d;
    note->bytes.shrink_to_fit();
    d.note = std::move(note);
    return d;
}

} // namespace quorvel
