#include "sound/setchecker.h"

namespace quorvel {

SetChecker::SetChecker() : receiver_(std::make_unique<QObject>()), thread_([this] { run(); }) {}

SetChecker::~SetChecker()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SetChecker::check(const std::string& set, const std::filesystem::path& folder, Done done)
{
    {
        std::lock_guard lock(mutex_);
        newest_ = ++asked_;
        next_ = Request{asked_, set, folder, std::move(done)};
    }
    wake_.notify_all();
}

void SetChecker::setHold(std::function<void(const std::string&)> hold)
{
    std::lock_guard lock(mutex_);
    hold_ = std::move(hold);
}

void SetChecker::run()
{
    for (;;) {
        Request request;
        std::function<void(const std::string&)> hold;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || next_; });
            if (quit_)
                return;
            request = std::move(*next_);
            next_.reset();
            hold = hold_;
        }
        if (hold)
            hold(request.set);
        const SetNotes notes = checkSetNotes(request.folder, [this, id = request.id] {
            std::lock_guard lock(mutex_);
            return quit_ || newest_ != id;
        });
        if (!notes.stopped)
            report(request.id, std::move(request.done), std::move(request.set), notes);
    }
}

void SetChecker::report(std::uint64_t id, Done done, std::string set, SetNotes notes)
{
    // The receiver lives until this thread has ended (see the destructor), so posting to it is
    // safe; a post it has not taken by then is dropped with it.
    QMetaObject::invokeMethod(
        receiver_.get(),
        [this, id, done = std::move(done), set = std::move(set), notes] {
            if (id != asked_)
                return; // a newer check was asked for since; its result is the one that counts
            reported_ = id;
            done(set, notes);
        },
        Qt::QueuedConnection);
}

} // namespace quorvel
