#pragma once
#include "sound/soundsets.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorvel {

// Checks sound sets on a thread of its own, so that a set of big or slow files never holds the
// window. What a check finds comes back on the thread that made the checker, through its event
// loop. Only the newest check asked for counts: one asked for earlier is stopped between two
// files, or its result dropped when it comes.
class SetChecker {
public:
    using Done = std::function<void(const std::string& set, const SetNotes& notes)>;

    SetChecker();
    // Stops a check under way (after the file it is on) and waits for its thread.
    ~SetChecker();
    SetChecker(const SetChecker&) = delete;
    SetChecker& operator=(const SetChecker&) = delete;

    // Checks the set `set` in `folder`; `done` runs on this thread once it is through, unless
    // another check was asked for meanwhile.
    void check(const std::string& set, const std::filesystem::path& folder, Done done);
    // Whether the newest check asked for has not been reported yet.
    bool busy() const { return asked_ != reported_; }

    // The SetCheck tests hold each check here as it starts (on the checking thread, before any file
    // is read) to act while it is under way: no file a test can make keeps a read waiting.
    void setHold(std::function<void(const std::string& set)> hold);

private:
    struct Request {
        std::uint64_t id = 0;
        std::string set;
        std::filesystem::path folder;
        Done done;
    };
    void run();
    void report(std::uint64_t id, Done done, std::string set, SetNotes notes);

    // Results are posted to this object; when it is gone with the checker, so are they.
    std::unique_ptr<QObject> receiver_;
    std::uint64_t asked_ = 0;    // on the window's thread
    std::uint64_t reported_ = 0; // on the window's thread
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> next_;   // under mutex_
    std::uint64_t newest_ = 0;      // under mutex_
    bool quit_ = false;             // under mutex_
    std::function<void(const std::string&)> hold_; // under mutex_
    std::thread thread_;
};

} // namespace quorvel
