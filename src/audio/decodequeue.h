#pragma once
#include "audio/notedecoder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

// A note decoded into memory the program owns, as the mixer plays it: signed 16-bit stereo
// frames. Voices play views into it; it is freed only once no voice may read it any more.
struct DecodedNote {
    std::vector<Uint8> bytes;

    const int16_t* samples() const { return reinterpret_cast<const int16_t*>(bytes.data()); }
    int64_t frames() const { return static_cast<int64_t>(bytes.size() / (2 * sizeof(int16_t))); }
};

// Reads and decodes the notes asked for on a thread of its own: first those a player waits for,
// in the order they were asked for, then the rest in theirs. A note nobody wants any more is
// dropped, also while it is decoded.
class DecodeQueue {
public:
    struct Decoded {
        std::string path;
        std::shared_ptr<DecodedNote> note; // null when the file is no note
        std::string why;
        bool afterCheck = false; // the note passed the check, and decoding it failed
    };

    // `before` runs on the decoding thread before each note, `decoded` after it.
    DecodeQueue(MixFormat format, std::function<void(const std::string&)> before, std::function<void()> decoded);
    ~DecodeQueue();
    DecodeQueue(const DecodeQueue&) = delete;
    DecodeQueue& operator=(const DecodeQueue&) = delete;

    // Asks for a note; `waitedFor` puts it before every note not waited for, also when it was
    // asked for already.
    void ask(const std::string& path, bool waitedFor = false);
    // Nobody wants the note any more: it is not decoded, or not handed back.
    void drop(const std::string& path);
    // The notes decoded since the last take.
    std::vector<Decoded> take();
    // Until every note asked for is decoded.
    void wait();

private:
    void run();
    Decoded decode(const std::string& path) const;

    const MixFormat format_;
    const std::function<void(const std::string&)> before_;
    const std::function<void()> decoded_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> asked_;
    size_t waitedFor_ = 0; // the first of asked_ are waited for
    std::vector<Decoded> done_;
    std::optional<std::string> current_; // decoded now
    bool currentDropped_ = false;
    bool stopping_ = false;
    std::atomic<bool> stopDecode_{false}; // ends the decode under way
    std::thread thread_;
};

} // namespace quorvel
