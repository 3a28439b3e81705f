/*
 * Records every buffer the program's mixer hands the audio driver, with the frame the buffer
 * starts at and the clock time it was mixed. tap() fills preallocated arrays on the audio thread
 * and publishes the counts with release stores. The queries read those counts with acquire loads
 * and fit straight lines through each buffer's frame and time. The free functions turn notes and
 * the recorded stream into mono floats. They find where each note starts and subtract it, then
 * measure where notes stop and how sharply they fade.
 */
#include "support/mixedstream.h"

#include "audio/notedecoder.h"
#include "audio/sdlaudio.h"
#include "audio/sounddevice.h"
#include "support/mp3frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace quorvel::test {

namespace {
constexpr int kChannels = 2;
constexpr size_t kMaxBuffers = 1 << 16;
} // namespace

// Both arrays are allocated here, once, so tap() only writes into them.
MixedStream::MixedStream(double maxSeconds)
    : samples_(static_cast<size_t>(maxSeconds * 48000) * kChannels), buffers_(kMaxBuffers)
{
}

MixedStream::~MixedStream() = default;

// Returns false when the audio has no device. Otherwise it takes the device's rate and mixer and
// installs the tap.
bool MixedStream::attach(SdlAudio& audio)
{
    SoundDevice* device = audio.device();
    if (!device)
        return false;
    rate_ = SoundDevice::kRate;
    mixer_ = &device->mixer();
    device->setTap(&MixedStream::tap, this);
    return true;
}

void MixedStream::tap(const int16_t* stream, int frames, void* self)
{
    auto* s = static_cast<MixedStream*>(self);
    const auto now = Clock::now();
    // This is updated on every call, even once the record is full, so monoWritten() can line the
    // driver's file up with what was mixed.
    s->mixedTo_.store(s->mixer_->frames(), std::memory_order_release);
    const size_t frame = s->frames_.load(std::memory_order_relaxed);
    const auto n = static_cast<size_t>(frames);
    const size_t b = s->bufferCount_.load(std::memory_order_relaxed);
    // Once either array would overflow, later buffers are dropped whole, never recorded in part.
    if (b >= s->buffers_.size() || (frame + n) * kChannels > s->samples_.size())
        return;
    if (b == 0) // the mixer has counted this buffer already
        s->first_.store(s->mixer_->frames() - frames, std::memory_order_release);
    std::memcpy(s->samples_.data() + frame * kChannels, stream, n * kChannels * sizeof(int16_t));
    s->buffers_[b] = {static_cast<int64_t>(frame), now};
    s->frames_.store(frame + n, std::memory_order_release);
    // The count is published last, so a reader that sees b + 1 buffers also sees this buffer's
    // samples and record.
    s->bufferCount_.store(b + 1, std::memory_order_release);
}

template <typename XY>
MixedStream::Line MixedStream::fit(XY xy, double reach) const
{
    // A straight line through the buffers within `reach` of x = 0.
    const size_t count = bufferCount_.load(std::memory_order_acquire);
    // This is a least-squares fit. The slope is (nΣxy − ΣxΣy)/(nΣxx − (Σx)²), and the value at x =
    // 0 is (Σy − slope·Σx)/n.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto [x, y] = xy(buffers_[i]);
        if (std::abs(x) > reach)
            continue;
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    // Fewer than four points give an invalid Line, which the callers turn into an empty result.
    if (n < 4)
        return {};
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return {(sy - slope * sx) / n, slope, true};
}

MixedStream::Position MixedStream::at(Clock::time_point t) const
{
    // x is the seconds from t to each buffer's mixing and y its first frame, within half a second
    // of t. The intercept is thus the frame mixed at t, and the slope is in frames per second.
    const Line line = fit(
        [t](const Buffer& b) {
            return std::pair(std::chrono::duration<double>(b.mixed - t).count(), static_cast<double>(b.frame));
        },
        0.5);
    return line.ok ? Position{line.at0, line.slope} : Position{};
}

MixedStream::Line MixedStream::msLine(double around) const
{
    // Times are milliseconds after the first buffer, and x is frames from `around`, within half a
    // second's worth of frames. The intercept is thus the time at `around`, and the slope is in
    // milliseconds per frame.
    const Clock::time_point origin = buffers_[0].mixed;
    return fit(
        [around, origin](const Buffer& b) {
            return std::pair(static_cast<double>(b.frame) - around,
                             std::chrono::duration<double, std::milli>(b.mixed - origin).count());
        },
        rate_ / 2.0);
}

double MixedStream::msBetween(double from, double to) const
{
    if (bufferCount_.load(std::memory_order_acquire) == 0)
        return NAN;
    const Line line = msLine((from + to) / 2);
    // A slope of 0.02 ms per frame over 5000 frames gives 100 ms.
    return line.ok ? line.slope * (to - from) : NAN;
}

std::optional<Clock::time_point> MixedStream::mixedAt(double frame) const
{
    if (bufferCount_.load(std::memory_order_acquire) == 0)
        return std::nullopt;
    const Line line = msLine(frame);
    if (!line.ok)
        return std::nullopt;
    return buffers_[0].mixed
           + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(line.at0));
}

std::optional<Clock::time_point> MixedStream::bufferMixed(int64_t frame) const
{
    const size_t count = bufferCount_.load(std::memory_order_acquire);
    // The first buffer starting after `frame` is found; the one before it holds the frame. With
    // buffers at 0, 512 and 1024, frame 700 gives the one at 512.
    const auto after = std::upper_bound(buffers_.begin(), buffers_.begin() + static_cast<long>(count), frame,
                                        [](int64_t f, const Buffer& b) { return f < b.frame; });
    if (after == buffers_.begin() || frame >= static_cast<int64_t>(frames_.load(std::memory_order_acquire)))
        return std::nullopt;
    return std::prev(after)->mixed;
}

MixedStream::Span MixedStream::span() const
{
    const size_t count = bufferCount_.load(std::memory_order_acquire);
    // Gives the seconds and frames between the first and last buffers' starts; it needs two
    // buffers.
    if (count < 2)
        return {};
    const Buffer& first = buffers_[0];
    const Buffer& last = buffers_[count - 1];
    return {std::chrono::duration<double>(last.mixed - first.mixed).count(), last.frame - first.frame};
}

namespace {
// 16-bit stereo frames, channels averaged.
std::vector<float> monoOf(const int16_t* samples, size_t frames)
{
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = (samples[2 * i] + samples[2 * i + 1]) / 65536.0f;
    return out;
}
} // namespace

std::vector<float> MixedStream::mono() const
{
    return monoOf(samples_.data(), frames_.load(std::memory_order_acquire));
}

std::vector<float> MixedStream::monoWritten(const std::string& file) const
{
    const Bytes bytes = readBytes(file);
    const auto frames = static_cast<int64_t>(bytes.size() / (kChannels * sizeof(int16_t)));
    // The driver wrote silence of its own while the device was still paused, before the mixer's
    // first buffer.
    const int64_t silence = frames - mixedTo_.load(std::memory_order_acquire);
    // A file of 10000 frames with 9000 mixed loses its first 1000. A file with fewer frames than
    // were mixed, or an empty file, gives nothing.
    if (silence < 0 || frames == 0)
        return {};
    std::vector<int16_t> samples(static_cast<size_t>(frames - silence) * kChannels);
    std::memcpy(samples.data(), bytes.data() + silence * kChannels * static_cast<int64_t>(sizeof(int16_t)),
                samples.size() * sizeof(int16_t));
    return monoOf(samples.data(), static_cast<size_t>(frames - silence));
}

std::vector<float> decodeNote(const std::string& path)
{
    std::vector<Uint8> samples;
    std::string why;
    // Decodes with the program's own decoder to 16-bit stereo at the device's rate. Any failure
    // gives an empty vector, and its reason is dropped.
    if (!quorvel::decodeNote(readBytes(path), MixFormat{AUDIO_S16SYS, kChannels, SoundDevice::kRate}, samples, why))
        return {};
    return monoOf(reinterpret_cast<const int16_t*>(samples.data()), samples.size() / (sizeof(int16_t) * kChannels));
}

std::vector<float> addNotes(const std::vector<std::vector<float>>& notes)
{
    std::vector<float> sum;
    for (const auto& note : notes) {
        sum.resize(std::max(sum.size(), note.size()), 0.0f);
        for (size_t i = 0; i < note.size(); ++i)
            sum[i] += note[i];
    }
    return sum;
}

NoteStart findNote(const std::vector<float>& left, int rate, const std::vector<float>& note, double from, double to,
                   int windowMs)
{
    NoteStart best;
    // The rate / 100 frames ahead of each candidate start count both as signal and as residue, so
    // a start placed where sound already was scores worse.
    const auto before = static_cast<int64_t>(rate / 100);
    // Only the first windowMs of the note is compared, and that window must fit inside `left`,
    // which bounds `last`.
    const size_t length = std::min(note.size(), static_cast<size_t>(int64_t{rate} * windowMs / 1000));
    const int64_t first = std::max<int64_t>(before, static_cast<int64_t>(std::ceil(from)));
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(to), static_cast<int64_t>(left.size() - length));
    double leastLeft = 0;
    for (int64_t at = first; at < last; ++at) {
        const float* x = left.data() + at;
        double energy = 0;
        for (int64_t i = -before; i < 0; ++i)
            energy += double(x[i]) * x[i];
        double remains = energy;
        for (size_t i = 0; i < length; ++i) {
            const double r = double(x[i]) - note[i];
            remains += r * r;
            energy += double(x[i]) * x[i];
        }
        // The match is 1 − residue/energy, which is 1 for an exact fit with silence before it. The
        // start with the least residue is kept, the earliest of equal ones.
        if (energy > 0 && (best.frame < 0 || remains < leastLeft)) {
            best = {at, 1 - remains / energy};
            leastLeft = remains;
        }
    }
    return best;
}

namespace {
// Takes a note found at `frame` away from what is left of the stream, up to the frame `until`
// (where the program halted it).
void removeNote(std::vector<float>& left, const std::vector<float>& note, int64_t frame, int64_t until)
{
    const int64_t end = std::min({static_cast<int64_t>(left.size()), until, frame + static_cast<int64_t>(note.size())});
    for (int64_t i = std::max<int64_t>(frame, 0); i < end; ++i)
        left[static_cast<size_t>(i)] -= note[static_cast<size_t>(i - frame)];
}
} // namespace

namespace {
constexpr double kFound = NoteRun{}.found;
} // namespace

std::vector<int64_t> findNotes(std::vector<float>& left, int rate, const NoteRun& run)
{
    std::vector<int64_t> frames;
    double from = run.from, to = run.to;
    for (const std::vector<float>* note : run.notes) {
        // Each note after the first is looked for between run.earliest and run.latest frames after
        // the start before it, and never from run.until on.
        const NoteStart start = findNote(left, rate, *note, from, std::min(to, static_cast<double>(run.until)), run.windowMs);
        // The first note not found ends the search, so frames holds only the notes found before
        // it.
        if (start.match < run.found)
            break;
        frames.push_back(start.frame);
        removeNote(left, *note, start.frame, run.until);
        from = static_cast<double>(start.frame) + run.earliest;
        to = static_cast<double>(start.frame) + run.latest;
    }
    return frames;
}

std::vector<int64_t> findNotesInTurn(std::vector<float>& left, int rate, const std::vector<const std::vector<float>*>& notes,
                                     int64_t from, int64_t until)
{
    // Looked for a stretch at a time, the next only when the note does not start in the one before.
    const auto stretch = static_cast<int64_t>(rate / 4);
    const int64_t end = std::min(until, static_cast<int64_t>(left.size()));
    std::vector<int64_t> frames;
    for (const std::vector<float>* note : notes) {
        NoteStart start;
        // Each quarter second from `from` is searched in turn. The search stops at the first
        // stretch whose best match reaches kFound, so an earlier start wins over a better later
        // one.
        for (int64_t at = from; at < end && start.match < kFound; at += stretch)
            start = findNote(left, rate, *note, static_cast<double>(at), static_cast<double>(std::min(at + stretch, end)));
        if (start.match < kFound)
            break;
        frames.push_back(start.frame);
        removeNote(left, *note, start.frame, until);
        from = start.frame + 1;
    }
    return frames;
}

namespace {
float sampleOf(const std::vector<float>& samples, int64_t i)
{
    // Frames outside a note count as silence, so a note adds nothing before its start or after its
    // end.
    return i >= 0 && i < static_cast<int64_t>(samples.size()) ? samples[static_cast<size_t>(i)] : 0.0f;
}
float notesAt(const std::vector<Sounding>& notes, int64_t frame)
{
    float sum = 0;
    for (const Sounding& n : notes)
        sum += sampleOf(*n.note, frame - n.frame);
    return sum;
}
} // namespace

int64_t whereTheyStop(const std::vector<float>& stream, const std::vector<Sounding>& notes, int64_t from, int64_t to,
                      float tolerance)
{
    // Returns the first frame in range where the stream differs from the sum of the sounding notes
    // by more than tolerance, or `to` if there is none.
    for (int64_t f = std::max<int64_t>(from, 0); f < std::min(to, static_cast<int64_t>(stream.size())); ++f)
        if (std::abs(stream[static_cast<size_t>(f)] - notesAt(notes, f)) > tolerance)
            return f;
    return to;
}

int64_t silenceBefore(const std::vector<float>& stream, int64_t to, float floor)
{
    int64_t f = std::min(to, static_cast<int64_t>(stream.size()));
    // Counts back from `to`, clamped to the stream, over samples quieter than floor. A stream
    // ending in three quiet samples gives 3.
    while (f > 0 && std::abs(stream[static_cast<size_t>(f - 1)]) < floor)
        --f;
    return std::min(to, static_cast<int64_t>(stream.size())) - f;
}

float stepBeyondTheFade(const std::vector<float>& stream, const std::vector<Sounding>& halted,
                        const std::vector<Sounding>& others, int64_t at, int fadeFrames)
{
    const int64_t end = std::min(at + fadeFrames + 2, static_cast<int64_t>(stream.size()));
    float level = 0;
    for (int64_t f = at; f < end; ++f)
        level = std::max(level, std::abs(notesAt(halted, f)));
    const auto left = [&](int64_t f) { return stream[static_cast<size_t>(f)] - notesAt(others, f); };
    float beyond = -1;
    for (int64_t f = std::max<int64_t>(at, 1); f < end; ++f) {
        const float own = std::abs(notesAt(halted, f) - notesAt(halted, f - 1));
        // Each frame's step in the stream, less the other notes, is measured beyond the halted
        // notes' own step and that allowance. Level 0.5 over 100 frames allows 0.005 a frame. The
        // result is the largest excess, or -1 when there are no frames.
        beyond = std::max(beyond, std::abs(left(f) - left(f - 1)) - own - level / static_cast<float>(fadeFrames));
    }
    return beyond;
}

std::optional<int> mixerThread()
{
    std::error_code error;
    // An unreadable task directory sets error and yields no entries, which gives nullopt.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        // Looks for the thread whose comm name starts with SDLAudioP; its task directory's name is
        // its thread id.
        if (name.starts_with("SDLAudioP"))
            return std::stoi(task.path().filename().string());
    }
    return std::nullopt;
}

} // namespace quorvel::test
