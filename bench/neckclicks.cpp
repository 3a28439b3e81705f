#include "neckclicks.h"

#include "audio/sounddevice.h"
#include "fretboard/neckcontrols.h"
#include "platform/twips.h"
#include "sinkmonitor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorvel::bench {

namespace {
constexpr int kClickRounds = 5;
} // namespace

std::vector<Click> clickTheNeck(Program& p, const test::MixedStream& stream)
{
    std::vector<Click> clicks;
    std::vector<const fretboard::NeckControl*> frets;
    for (const fretboard::NeckControl& c : fretboard::neckControls())
        if (c.kind == fretboard::NeckKind::FretZone && c.fret == 2 + c.string % 3 && frets.size() < 4)
            frets.push_back(&c);
    MainWindow& w = *p.window;
    for (int round = 0; round <= kClickRounds; ++round) {
        for (const fretboard::NeckControl* c : frets) {
            const QPoint at = w.picture1()->mapTo(&w, QPoint((c->rect.left + c->rect.width / 2) / kTwipsPerPixel,
                                                             (c->rect.top + c->rect.height / 2) / kTwipsPerPixel));
            const int64_t before = p.audio().device()->mixer().frames();
            const auto clicked = Clock::now();
            QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, at);
            runEvents(200);
            const std::vector<int64_t> starts = p.audio().soundingStarts();
            if (round > 0 && !starts.empty() && starts.back() >= before)
                clicks.push_back({clicked, starts.back() - stream.firstFrame()});
            runEvents(300);
        }
    }
    return clicks;
}

std::vector<double> clicksMixed(const std::vector<Click>& clicks, const test::MixedStream& stream)
{
    std::vector<double> ms;
    for (const Click& c : clicks)
        if (const auto mixed = stream.bufferMixed(c.frame))
            ms.push_back(std::chrono::duration<double, std::milli>(*mixed - c.at).count());
    return ms;
}

namespace {
// Where `length` samples from `want` stand in `played` from `from` to `to`: sample for sample
// where the server passed the stream on untouched, else where they match best (a server that
// resampled the stream, as PipeWire's graph at its own rate does), if that is close.
std::optional<int64_t> findExcerpt(const float* want, int64_t length, const std::vector<float>& played, int64_t from,
                                   int64_t to)
{
    for (int64_t j = from; j < to; ++j)
        if (std::equal(want, want + length, played.data() + j))
            return j;
    constexpr double kClose = 0.9;
    const auto sample = [&played](int64_t i) { return static_cast<double>(played[static_cast<size_t>(i)]); };
    double wanted = 0, here = 0; // the energy of `want`, and of the samples at `j`
    for (int64_t i = 0; i < length; ++i) {
        wanted += static_cast<double>(want[i]) * want[i];
        here += sample(from + i) * sample(from + i);
    }
    double best = kClose;
    std::optional<int64_t> at;
    for (int64_t j = from; j < to; ++j) {
        double dot = 0;
        for (int64_t i = 0; i < length; ++i)
            dot += static_cast<double>(want[i]) * sample(j + i);
        if (wanted > 0 && here > 0 && dot / std::sqrt(wanted * here) > best) {
            best = dot / std::sqrt(wanted * here);
            at = j;
        }
        here += sample(j + length) * sample(j + length) - sample(j) * sample(j);
    }
    return at;
}
} // namespace

// The mixed stream around a note's first frame is found in what the sink played, up to half a
// second after the click.
ClicksHeard clicksHeard(const std::vector<Click>& clicks, const test::MixedStream& stream,
                        const std::vector<float>& played, Clock::time_point began, int bufferFrames)
{
    constexpr int64_t kBefore = 64, kLength = 512;
    const double rate = SinkMonitor::kRate;
    const std::vector<float> mixed = stream.mono();
    const auto since = [began](Clock::time_point t) { return std::chrono::duration<double>(t - began).count(); };
    ClicksHeard out;
    for (const Click& c : clicks) {
        if (c.frame < kBefore || c.frame + kLength > static_cast<int64_t>(mixed.size()))
            continue;
        const float* want = mixed.data() + c.frame - kBefore;
        const auto from = std::max<int64_t>(static_cast<int64_t>(since(c.at) * rate), 0);
        const int64_t to = std::min<int64_t>(from + static_cast<int64_t>(rate / 2), static_cast<int64_t>(played.size()) - kLength);
        if (from >= to)
            continue;
        const std::optional<int64_t> j = findExcerpt(want, kLength, played, from, to);
        if (!j)
            continue;
        const int64_t offset = *j + kBefore - c.frame; // from a frame mixed to the same frame played
        out.heard.push_back(1000 * (static_cast<double>(c.frame + offset) / rate - since(c.at)));
        for (int64_t f = c.frame; f < c.frame + static_cast<int64_t>(0.3 * rate); f += bufferFrames)
            if (const auto at = stream.bufferMixed(f))
                out.held.push_back(1000 * (static_cast<double>(f + offset) / rate - since(*at)));
    }
    return out;
}

} // namespace quorvel::bench
