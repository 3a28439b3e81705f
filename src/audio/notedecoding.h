#pragma once
#include "audio/notedecoder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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

// Reads and decodes the notes asked for, one after another, on a thread of its own.
class NoteDecoding {
public:
    struct Decoded {
        std::string path;
        std::shared_ptr<DecodedNote> note; // null when the file is no note
        std::string why;
    };

    // `before` runs on the decoding thread before each note, `decoded` after it.
    NoteDecoding(MixFormat format, std::function<void(const std::string&)> before, std::function<void()> decoded);
    ~NoteDecoding();
    NoteDecoding(const NoteDecoding&) = delete;
    NoteDecoding& operator=(const NoteDecoding&) = delete;

    void ask(const std::string& path);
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
    std::vector<Decoded> done_;
    bool busy_ = false;
    std::atomic<bool> stopping_{false}; // also ends a decode under way
    std::thread thread_;
};

} // namespace quorvel
