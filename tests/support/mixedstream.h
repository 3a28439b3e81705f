#pragma once
// The mixer's output as it leaves for the audio driver, with the moment each buffer was mixed, and
// where notes start in it or in any recording of it. Shared by the tests and the bench.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {
class SdlAudio;
class VoiceMixer;
}

namespace quorvel::test {

using Clock = std::chrono::steady_clock;

class MixedStream {
public:
    explicit MixedStream(double maxSeconds);
    ~MixedStream();
    MixedStream(const MixedStream&) = delete;
    MixedStream& operator=(const MixedStream&) = delete;

    // Taps the output of `audio`'s device (16-bit stereo at its rate); false when it has none.
    // The tap stays until the device closes, which must come first.
    bool attach(SdlAudio& audio);
    int rate() const { return rate_; }
    // The mixer's number of the stream's frame 0: the tap comes in some buffers after the device
    // began, and the mixer counts frames from there (soundingStarts() does). Zero until the first
    // buffer is captured.
    int64_t firstFrame() const { return first_.load(std::memory_order_acquire); }

    // The frame the stream was at, at `t`, and how fast it ran then in frames per second: a fit
    // over the buffers mixed around `t`, so that one late buffer does not move it. A device runs
    // at its own rate (SDL's disk driver sleeps whole milliseconds per buffer, so it runs a few
    // percent fast), and times heard are frames at that rate. Frame negative when no buffer was
    // mixed near `t`.
    struct Position {
        double frame = -1;
        double rate = 0;
    };
    Position at(Clock::time_point t) const;
    // The ms between two frames of the stream, on the device's own clock however its rate wanders:
    // one fit over the buffers mixed within half a second of their middle serves both, so the
    // fit's own offset cancels out.
    double msBetween(double from, double to) const;

    // The moment the mixer mixed `frame`, from the same fit as msBetween; nothing when no buffer
    // was mixed near it.
    std::optional<Clock::time_point> mixedAt(double frame) const;
    // The moment the buffer holding `frame` was mixed, as the tap saw it: no fit, so a buffer mixed
    // late or in a burst counts as it was. Nothing when no buffer held it.
    std::optional<Clock::time_point> bufferMixed(int64_t frame) const;
    // From the first buffer mixed to the last: the seconds between, and the frames mixed in them.
    struct Span {
        double seconds = 0;
        int64_t frames = 0;
    };
    Span span() const;

    // Channels averaged, full scale 1.0, from the first captured frame on.
    std::vector<float> mono() const;
    // The whole stream as SDL's disk driver wrote it to `file`, channels averaged, from the
    // mixer's frame 0 on: unlike mono(), as long as the device ran, however long that was. Once
    // the device has closed; empty when the file does not hold the frames the mixer mixed.
    std::vector<float> monoWritten(const std::string& file) const;

private:
    static void tap(const int16_t* samples, int frames, void* self);

    struct Buffer {
        int64_t frame;
        Clock::time_point mixed;
    };
    struct Line {
        double at0 = 0, slope = 0;
        bool ok = false;
    };
    template <typename XY>
    Line fit(XY xy, double reach) const; // xy maps a buffer to (x, y)
    // Milliseconds after the first buffer against frames from `around`, over the buffers mixed
    // within half a second of it.
    Line msLine(double around) const;
    int rate_ = 0;
    const VoiceMixer* mixer_ = nullptr;
    std::atomic<int64_t> first_{0};
    std::atomic<int64_t> mixedTo_{0}; // the mixer's frames after the latest buffer tapped
    std::vector<int16_t> samples_;   // interleaved, preallocated: the audio thread never allocates
    std::vector<Buffer> buffers_;
    std::atomic<size_t> frames_{0};
    std::atomic<size_t> bufferCount_{0};
};

// A note file as the mixer plays it (through the program's decoder), channels averaged; empty
// when it cannot be read.
std::vector<float> decodeNote(const std::string& path);

// Notes sounding together, added as the mixer adds them.
std::vector<float> addNotes(const std::vector<std::vector<float>>& notes);

// Where a known note starts in what is left of the stream once every note found before is taken
// away: the frame in [from, to) at which taking this note away too leaves the least,
// and how much of the stream it took away there (1 when nothing else sounds, well below 1 where it
// does not start). Exact to the frame, as the mixer adds a note unchanged: too early, the note is
// taken from a stream that does not hold it yet; too late, even by whole periods of a steady tone,
// the 10 ms before still hold its start.
struct NoteStart {
    int64_t frame = -1;
    double match = 0;
};
// `windowMs`: how much of the note's start is taken away.
NoteStart findNote(const std::vector<float>& left, int rate, const std::vector<float>& note, double from, double to,
                   int windowMs = 20);

// Notes expected one after another: the first starts in [from, to), each next one in
// [earliest, latest] frames after the one before, and none after `until`. Each is taken away once
// found, up to `until`, before the next is looked for. A note counts as found where it takes away
// at least `found` of what sounds there (see findNote).
struct NoteRun {
    std::vector<const std::vector<float>*> notes;
    double from = 0, to = 0;
    double earliest = 0, latest = 0;
    int64_t until = 0;
    double found = 0.9; // nothing else sounds where a note is taken away, so ~1
    int windowMs = 20;
};
// Where the notes of `run` start, in order, up to the first one not found.
std::vector<int64_t> findNotes(std::vector<float>& left, int rate, const NoteRun& run);

// Notes expected one after another, however late each came: each is looked for after the one
// before (the first from `from` on) as far as `until`, where the program halted them, and taken
// away up to there before the next is looked for. In order, up to the first one not found.
std::vector<int64_t> findNotesInTurn(std::vector<float>& left, int rate, const std::vector<const std::vector<float>*>& notes,
                                     int64_t from, int64_t until);

// A note known to sound from a frame of the stream.
struct Sounding {
    const std::vector<float>* note;
    int64_t frame;
};
// The notes given sound whole in the stream from `from` on up to the frame this returns: the
// first in [from, to) at which the stream, those notes taken away, holds more than `tolerance`
// (one of them was halted, or another note starts there); `to` when there is none.
int64_t whereTheyStop(const std::vector<float>& stream, const std::vector<Sounding>& notes, int64_t from, int64_t to,
                      float tolerance = 1e-3f);
// How many frames just before `to` the stream is below `floor`: the silence before a note.
int64_t silenceBefore(const std::vector<float>& stream, int64_t to, float floor = 1e-4f);
// Notes halted at `halted` fade out over `fadeFrames` frames, while `others` sound on: how far the
// stream less the others steps, from one frame to the next in the fade, beyond the steps the
// halted notes make themselves plus their greatest level in the fade over its frames. Zero or
// less: the halt made no click.
float stepBeyondTheFade(const std::vector<float>& stream, const std::vector<Sounding>& halted,
                        const std::vector<Sounding>& others, int64_t at, int fadeFrames);

// The Linux thread id of an open device's audio thread (SDL names it SDLAudioP and a number);
// nothing while none runs.
std::optional<int> mixerThread();

} // namespace quorvel::test
