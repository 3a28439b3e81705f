#include "audio/mp3length.h"

#include "audio/mpg123stream.h"
#include "audio/notebytes.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace quorvel {

namespace {

// Frames one after another, each where the one before ends, are a note's. Where mpg123 hunted
// through junk, fewer than this in a row are bytes of the junk that look like frames: one random
// tail in a few holds such a "frame", of any layer and rate, and none held two in a row.
constexpr int kFramesInARow = 3;

struct Refused {
    NoteFileFault fault;
    std::string why;
};

// The first frame of another kind than the note's, and what it makes of the note.
struct OddFrame {
    std::uint64_t index = 0;  // of the frames walked
    std::uint64_t before = 0; // where the frame before it ends, from `start`
    Refused refused;
    std::uint64_t inARow = 1; // it and the frames right behind it, each where the one before ends
    bool runs = true;         // and the walk is still in that run
    std::uint64_t odd = 1;    // frames of another kind than the note's from it on, found any way
};

// What mpg123's parse of a note's frames found, frame after frame.
struct FrameWalk {
    int rate = 0;
    bool mono = false;
    std::uint64_t frames = 0;     // walked before mpg123 first gave up
    std::uint64_t lastEnd = 0;    // of the last of them, from `start`
    std::uint64_t noteFrames = 0; // the note's: the first run, then every run of kFramesInARow or more
    std::uint64_t noteEnd = 0;
    std::uint64_t firstAt = 0;    // where the first frame starts, from `start`
    bool gaveUp = false;          // mpg123 stopped hunting for a next frame
    std::optional<OddFrame> odd;
};

// Why frame `info` is no frame of the note that `walk` holds so far; nothing when it is one.
std::optional<std::string> oddness(const FrameWalk& walk, const mpg123_frameinfo2& info)
{
    if (info.layer != 3)
        return "a Layer " + std::to_string(info.layer) + " frame among its frames";
    if (info.bitrate == 0)
        return "a free-format frame among its frames";
    if (walk.frames > 0 && (info.rate != walk.rate || (info.mode == MPG123_M_MONO) != walk.mono))
        return "frames of another sample rate or channel count among its frames";
    return std::nullopt;
}

// Walks mpg123's parse of the frames from `start` on, as the decoder meets them, to the end of the
// file: past junk it gives up on too, where frames in a row would make the note damaged inside.
std::optional<Refused> walkFrames(const Mpg123& m, Mpg123Stream& stream, BlockReader& in, std::uint64_t start, FrameWalk& walk)
{
    // Before its first frame, what mpg123 cannot read is no MP3 unless it starts as one.
    const auto unread = [&](std::string why) {
        return Refused{startsAsMp3(in, start) ? NoteFileFault::Damaged : NoteFileFault::NotMp3, std::move(why)};
    };
    mpg123_handle* h = stream.handle();
    int inARow = 0;
    bool firstRun = true;
    std::uint64_t end = 0;      // of the frame before, from `start`
    std::uint64_t huntedTo = 0; // where mpg123 last gave up
    for (int r; (r = m.mpg123_framebyframe_next(h)) != MPG123_DONE;) {
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            const bool resync = m.mpg123_errcode(h) == MPG123_RESYNC_FAIL;
            if (walk.frames == 0)
                return unread("mpg123: " + stream.why(r));
            if (!resync && !walk.gaveUp)
                return Refused{NoteFileFault::Damaged, "mpg123: " + stream.why(r)};
            // Asked again, mpg123 hunts on through the next 1 KB; anything else ends the hunt.
            if (!resync || (walk.gaveUp && stream.position() == huntedTo))
                return std::nullopt;
            walk.gaveUp = true;
            huntedTo = stream.position();
            inARow = 0;
            continue;
        }
        mpg123_frameinfo2 info{};
        m.mpg123_info2(h, &info);
        const off_t at = m.mpg123_framepos(h);
        if (at < 0)
            return walk.gaveUp ? std::nullopt : std::optional(Refused{NoteFileFault::Damaged, "mpg123: " + stream.why()});
        inARow = inARow > 0 && static_cast<std::uint64_t>(at) == end ? inARow + 1 : 1;
        firstRun = firstRun && (walk.frames == 0 || inARow > 1);
        end = static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(std::max(info.framesize, 0));
        if (walk.gaveUp) {
            if (inARow >= kFramesInARow && info.bitrate != 0)
                return Refused{NoteFileFault::Damaged, "frames after bytes that mpg123 gives up hunting through"};
            continue;
        }
        const std::optional<std::string> odd = walk.frames > 0 ? oddness(walk, info) : std::nullopt;
        if (walk.odd) {
            walk.odd->runs = walk.odd->runs && inARow > 1;
            walk.odd->inARow += walk.odd->runs ? 1 : 0;
            walk.odd->odd += odd ? 1 : 0;
        } else if (odd) {
            walk.odd = OddFrame{walk.frames, walk.lastEnd, {NoteFileFault::Damaged, *odd}};
        }
        if (walk.frames == 0) {
            walk.firstAt = static_cast<std::uint64_t>(at);
            // An MP2 or MP1 file, and free format, whose frames mpg123 finds by hunting for the next.
            if (oddness(walk, info))
                return Refused{NoteFileFault::NotMp3, ""};
            walk.rate = static_cast<int>(info.rate);
            walk.mono = info.mode == MPG123_M_MONO;
        }
        walk.lastEnd = end;
        if (++walk.frames; firstRun || inARow >= kFramesInARow) {
            walk.noteFrames = walk.frames;
            walk.noteEnd = end;
        }
    }
    if (walk.frames == 0)
        return unread("no frame that mpg123 can read");
    return std::nullopt;
}

// mpg123's own length of the frames `parsed` has parsed to their end, where it has no doubt about
// an Info frame's counts. Where it parsed no frame its length is a guess from the bytes' size.
std::optional<std::uint64_t> parsedLength(const Mpg123& m, const Mpg123Stream& parsed, std::uint64_t frames)
{
    if (frames == 0)
        return std::nullopt;
    long stitched = 1;
    if (m.mpg123_getstate(parsed.handle(), MPG123_FRANKENSTEIN, &stitched, nullptr) != MPG123_OK || stitched != 0)
        return std::nullopt;
    const off_t length = m.mpg123_length(parsed.handle());
    return length > 0 ? std::optional(static_cast<std::uint64_t>(length)) : std::nullopt;
}

// mpg123's parse of the bytes from `start` to `end` alone, to their end: the frames it parsed, or
// nothing where it failed on them.
std::optional<std::uint64_t> parseAlone(const Mpg123& m, Mpg123Stream& alone)
{
    std::uint64_t frames = 0;
    int r = MPG123_OK;
    while (alone.handle() && (r = m.mpg123_framebyframe_next(alone.handle())) != MPG123_DONE) {
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
            return std::nullopt;
        ++frames;
    }
    return alone.handle() ? std::optional(frames) : std::nullopt;
}

// What mpg123 decodes from the note's bytes: its own length where its parse of them, alone (`walked`
// when the walk ended with them and found `walkedFrames`, else parsed again up to their end), leaves
// no doubt about an Info frame's counts; else, as where mpg123 finds more frames than an Info frame
// says or would take more off than there is, or parses no whole frame, counted by decoding them as
// the decoder will.
std::optional<Refused> count(const Mpg123& m, const Mpg123Stream* walked, std::uint64_t walkedFrames, NoteSource& in,
                             Mp3Length& result)
{
    std::optional<Mpg123Stream> alone;
    if (!walked) {
        alone.emplace(m, in, result.start, result.end);
        if (const std::optional<std::uint64_t> frames = parseAlone(m, *alone)) {
            walked = &*alone;
            walkedFrames = *frames;
        }
    }
    if (walked)
        if (const std::optional<std::uint64_t> length = parsedLength(m, *walked, walkedFrames)) {
            result.samples = *length;
            return std::nullopt;
        }
    Mpg123Stream note(m, in, result.start, result.end);
    if (!note.handle())
        return Refused{NoteFileFault::Damaged, "mpg123: " + note.why()};
    const auto counted = [&](std::span<const unsigned char> samples, const PcmFormat& format) {
        result.samples += samples.size() / format.sampleBytes;
        return true;
    };
    const std::uint64_t beyondTheBound = std::uint64_t(kLongestNoteSeconds) * std::uint64_t(result.sampleRate) + 1;
    int error = MPG123_ERR;
    switch (note.readNote(result.sampleRate, beyondTheBound, counted, error)) {
    case Mpg123Stream::NoteEnd::Whole:
    case Mpg123Stream::NoteEnd::Stopped:
        return std::nullopt;
    case Mpg123Stream::NoteEnd::OtherRate:
        return Refused{NoteFileFault::Damaged, "frames of another sample rate or channel count among its frames"};
    case Mpg123Stream::NoteEnd::Failed:
        break;
    }
    return Refused{NoteFileFault::Damaged, "mpg123: " + note.why(error)};
}

// The note from `start` on, as the decoder will meet it.
Mp3Length measureFrames(const Mpg123& m, BlockReader& in, std::uint64_t start)
{
    Mp3Length result;
    result.start = start;
    const auto refused = [&](const Refused& r) {
        result.fault = r.fault;
        result.why = r.fault == NoteFileFault::Damaged ? r.why : std::string();
        return result;
    };
    Mpg123Stream stream(m, in, start);
    if (!stream.handle())
        return refused({NoteFileFault::Damaged, "mpg123: " + stream.why()});
    FrameWalk walk;
    if (const std::optional<Refused> walked = walkFrames(m, stream, in, start, walk))
        return refused(*walked);
    result.sampleRate = walk.rate;
    // A frame of another kind that ends the note's frames is bytes of junk behind the note that
    // look like one: fewer than kFramesInARow in a row with it (the note's last frames that mpg123
    // finds only by hunting after it are none of them), and fewer of another kind from it on. Any
    // other is among the note's frames: in such a run, or with frames of the note running on
    // after it.
    if (walk.odd && walk.odd->index < walk.noteFrames) {
        if (walk.odd->inARow >= kFramesInARow || walk.odd->odd >= kFramesInARow
            || walk.noteFrames > walk.odd->index + walk.odd->inARow)
            return refused(walk.odd->refused);
        walk.noteEnd = walk.odd->before;
    }
    // The note's bytes end with its frames, where the decoder stops reading.
    const bool walkedTheNoteAlone = !walk.gaveUp && walk.lastEnd == walk.noteEnd;
    if (!walkedTheNoteAlone) {
        result.end = start + walk.noteEnd;
        // Cut there, bytes before the first frame may hide it from mpg123 (a header whose frame
        // runs past the cut, which it took for junk in the whole file): it plays the note from
        // that frame on, as it does in the whole file.
        if (walk.firstAt > 0)
            if (Mpg123Stream cut(m, in, result.start, result.end); parseAlone(m, cut) == std::uint64_t{0})
                result.start = start + walk.firstAt;
    }
    if (const std::optional<Refused> uncounted =
            count(m, walkedTheNoteAlone ? &stream : nullptr, walk.frames, in, result))
        return refused(*uncounted);
    if (result.samples == 0)
        return refused({NoteFileFault::Damaged, "no sound in it"});
    if (result.samples > std::uint64_t(kLongestNoteSeconds) * std::uint64_t(result.sampleRate))
        result.fault = NoteFileFault::TooLong;
    return result;
}

} // namespace

bool BytesSource::read(std::uint64_t at, std::span<unsigned char> into)
{
    if (at > bytes_.size() || bytes_.size() - at < into.size())
        return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
    return true;
}

Mp3Length measureMp3(NoteSource& source)
{
    BlockReader in(source);
    Mp3Length result;
    const std::optional<std::uint64_t> start = audioStart(in);
    const Mpg123* m = nullptr;
    // mpg123 would skip a RIFF file's chunks to play the MP3 inside: it is a WAV file all the same.
    if (!start || startsWith(in.peek(*start, 4), "RIFF"))
        result.fault = NoteFileFault::NotMp3;
    else if (m = mpg123Library(result.why); !m)
        result.fault = NoteFileFault::NoDecoder;
    else
        result = measureFrames(*m, in, *start);
    // Whatever mpg123 made of a note it could not read whole, the note is unreadable.
    if (in.failed()) {
        result = Mp3Length();
        result.fault = NoteFileFault::Unreadable;
    }
    return result;
}

Mp3Length measureMp3(std::span<const unsigned char> bytes)
{
    BytesSource source(bytes);
    return measureMp3(source);
}

std::string describe(const Mp3Length& length)
{
    const std::string words = describe(length.fault);
    return length.why.empty() ? words : words + " (" + length.why + ")";
}

} // namespace quorvel
