// The sound figures: strums and a progression's beats where they land in the mixed stream or in
// what a PulseAudio null sink played, the strums a host stall hit (a real-time probe beside the
// program tells), and a click on the neck to its note.
#include "benchcommon.h"
#include "audio/noteplayer.h"
#include "audio/realtime.h"
#include "audio/sounddevice.h"
#include "platform/perstring.h"
#include "progression/namechorddialog.h"
#include "progression/progressions.h"
#include "sound/soundengine.h"
#include "listening.h"
#include "neckclicks.h"
#include "sinkmonitor.h"
#include "stallprobe.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <cstring>
#include <functional>
#include <map>

namespace quorvel::bench {

namespace {

// A press and the notes it should start, in the order they sound; each after the one before by
// [earliest, latest] ms (the first: from `from` to `firstLatest` ms after the press).
struct Press {
    Clock::time_point at; // when it was made
    std::vector<std::vector<float>> notes;
    double from = 0, firstLatest = 0, earliest = 0, latest = 0;
    double frame = 0; // where the stream was then, once the buffers around it are mixed
    double perMs = 0; // the device's frames per millisecond around the press
};

// The stream as it was heard, and how to read it: where a moment falls in it and the ms between
// two of its frames on the device's own clock.
struct Heard {
    std::vector<float> samples;
    int rate = 0;
    std::function<test::MixedStream::Position(Clock::time_point)> at;
    std::function<double(double, double)> msBetween;
    // The ms a listener hears between two frames: they are played at the rate the device was
    // opened at, however fast a driver that paces itself by sleeping took them.
    double listened(double from, double to) const { return 1000 * (to - from) / rate; }
};

// Where the stream was at the press and how fast the device ran: read once the buffers on both
// sides of it are mixed, so that the fit is not drawn out past the last one.
void locate(Press& press, const Heard& heard)
{
    const auto position = heard.at(press.at);
    press.frame = position.frame;
    press.perMs = position.rate > 0 ? position.rate / 1000.0 : heard.rate / 1000.0;
}

// Where each press's notes started in the stream, press by press: each note found is taken away
// (up to a moment after the next press, which halts everything) before the next is looked for.
// Per press, the frames found in order, up to the first one missing.
std::vector<std::vector<int64_t>> findPresses(std::vector<float> left, int rate, const std::vector<Press>& presses)
{
    std::vector<std::vector<int64_t>> found;
    for (size_t k = 0; k < presses.size(); ++k) {
        const Press& press = presses[k];
        const double perMs = press.perMs;
        test::NoteRun run;
        for (const auto& note : press.notes)
            run.notes.push_back(&note);
        run.from = press.frame + press.from * perMs;
        run.to = press.frame + press.firstLatest * perMs;
        run.earliest = press.earliest * perMs;
        run.latest = press.latest * perMs;
        // The halt lands within a mixer buffer or two of the next press.
        run.until = k + 1 < presses.size() ? static_cast<int64_t>(presses[k + 1].frame + 60 * perMs)
                                           : static_cast<int64_t>(left.size());
        found.push_back(test::findNotes(left, rate, run));
    }
    return found;
}

// Turns `heard` to what the server played, on its clock, and places each press on it. The server
// plays the stream some way behind the mixer, and how far changes when it runs dry; that is the
// server's, so each press is placed from its own first note: found in the mixed stream, mixed at
// a moment the stream's buffers tell, and found again in what the server played. The press is
// as far before that note there as the mixer mixed it after the press. Reports how far the
// server's lag moved over the run.
bool hearOnTheServer(Heard& heard, std::vector<float> played, Clock::time_point recordingBegan,
                     std::vector<Press>& presses, const test::MixedStream& stream)
{
    const double rate = heard.rate;
    const auto since = [recordingBegan](Clock::time_point t) { return std::chrono::duration<double>(t - recordingBegan).count(); };
    std::optional<double> lag, firstLag; // seconds from a frame mixed to the same frame played
    for (Press& press : presses) {
        locate(press, heard);
        const std::vector<float>& note = press.notes.front();
        const auto mixed = test::findNote(heard.samples, heard.rate, note, press.frame + press.from * press.perMs,
                                          press.frame + press.firstLatest * press.perMs);
        const auto mixedAt = stream.mixedAt(static_cast<double>(mixed.frame));
        if (mixed.match >= 0.9 && mixedAt) {
            // The first time anywhere in the recording's first seconds, then near the last lag.
            const double expected = since(*mixedAt) + lag.value_or(0);
            const double reach = lag ? 0.1 : 1.0;
            const auto onServer = test::findNote(played, heard.rate, note, (expected - reach) * rate, (expected + reach) * rate);
            if (onServer.match >= 0.9) {
                lag = static_cast<double>(onServer.frame) / rate - since(*mixedAt);
                firstLag = firstLag.value_or(*lag);
            }
        }
        // Not found: the press keeps the last lag, or, before any, is not placed (nothing is found).
        press.frame = lag ? (since(press.at) + *lag) * rate : -1;
        press.perMs = rate / 1000;
    }
    if (!lag) {
        std::fprintf(stderr, "bench: no press's first note is in what the server played\n");
        return false;
    }
    report("sink_lag_moved_ms", 1000 * (*lag - *firstLag));
    heard.samples = std::move(played);
    heard.msBetween = [rate](double from, double to) { return 1000 * (to - from) / rate; };
    return true;
}

// Strums and a progression's beats, found in the mixed stream; with a monitor source, found in
// what the sound server played instead, placed on its clock from where the first string the
// mixer mixed is heard.
// A strum's moments: from its press to its last string heard, with room for the server's hold.
constexpr auto kStrumLasts = std::chrono::milliseconds(700);

// What the sound server holds ahead of what it plays for the program's stream, in ms: its buffer
// and its sink's latency as the server tells them; NAN when it does not.
double serverAheadMs()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {"list", "sink-inputs"});
    if (!pactl.waitForFinished(5000))
        return NAN;
    double buffer = NAN, sink = NAN;
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n')) {
        const QByteArray t = line.trimmed();
        const auto usec = [&t](const char* key) { return t.mid(static_cast<int>(std::strlen(key))).trimmed().split(' ').value(0).toDouble() / 1000; };
        if (t.startsWith("Buffer Latency:"))
            buffer = usec("Buffer Latency:");
        else if (t.startsWith("Sink Latency:"))
            sink = usec("Sink Latency:");
    }
    return buffer + sink;
}

} // namespace

int soundChild(const std::optional<std::string>& monitorSource)
{
    Listening listening(90, monitorSource);
    if (!listening.ok)
        return 1;
    const StallProbe& probe = listening.probe;
    test::MixedStream& stream = listening.stream;
    Program& p = listening.program;
    std::optional<SinkMonitor>& monitor = listening.monitor;
    SoundEngine& sound = p.window->sound();
    std::map<std::string, std::vector<float>> decoded;
    auto note = [&](const std::string& file) -> const std::vector<float>& {
        auto it = decoded.find(file);
        if (it == decoded.end())
            it = decoded.emplace(file, test::decodeNote(file)).first;
        return it->second;
    };

    std::vector<Press> presses;
    QPushButton* strum = p.child<QPushButton>("cmdStrum");
    for (int i = 0; i < kStrums; ++i) {
        runEvents(100);
        Press press{.at = {}, .notes = {}, .from = 150, .firstLatest = 350, .earliest = 30, .latest = 90};
        for (const std::string& file : strumFiles(sound))
            press.notes.push_back(note(file));
        press.at = Clock::now();
        strum->click();
        presses.push_back(std::move(press));
        runEvents(800);
    }

    const std::vector<Click> clicks = clickTheNeck(p, stream);
    const double ahead = monitorSource ? serverAheadMs() : 0;

    // A progression of eight chords, one beat each, played at two tempos.
    Progressions& prog = p.window->progressions();
    QListWidget* roots = p.child<QListWidget>("lstRoot");
    const int chordRoots[] = {0, 5, 7, 9, 2, 4, 11, 0};
    for (int root : chordRoots) {
        clickEntry(roots, root);
        runEvents(200);
        p.dialogs->queue([&prog](QDialog&) {
            NameChordDialog& d = prog.frmNamechord();
            d.txtBeats()->setText(QStringLiteral("1"));
            d.optTab()->setChecked(true);
            d.cmdSave()->click();
        });
        p.child<QPushButton>("cmdAddtoP")->click();
        runEvents(100);
    }
    const int beats = static_cast<int>(std::size(chordRoots));
    std::vector<std::vector<float>> chords;
    for (int b = 1; b <= beats; ++b) {
        std::vector<std::vector<float>> six;
        for (int s = 1; s <= kStrings; ++s)
            if (const NotePlayer* player = prog.beatPlayer(b, s))
                six.push_back(note(player->loadpath()));
        chords.push_back(test::addNotes(six));
    }
    const std::vector<int> tempos{5, 9};
    QSlider* tempo = p.child<QSlider>("Slider1");
    for (int value : tempos) {
        tempo->setValue(value);
        runEvents(300);
        const double interval = 1100 - 100 * value;
        Press play{.at = {}, .notes = chords, .from = interval / 2, .firstLatest = interval * 1.5,
                   .earliest = interval / 2, .latest = interval * 1.5};
        play.at = Clock::now();
        p.child<QPushButton>("cmdPlay")->click();
        presses.push_back(std::move(play));
        runEvents(static_cast<int>(interval) * (beats + 1) + 300);
    }

    Heard heard{stream.mono(), stream.rate(), [&stream](Clock::time_point t) { return stream.at(t); },
                [&stream](double from, double to) { return stream.msBetween(from, to); }};
    if (monitor) {
        std::vector<float> played = monitor->stop();
        if (!monitor->began()) {
            std::fprintf(stderr, "bench: the sink's monitor gave nothing\n");
            return 1;
        }
        const ClicksHeard sink = clicksHeard(clicks, stream, played, *monitor->began(), p.audio().device()->bufferFrames());
        report("click_heard_median", median(sink.heard));
        report("click_heard_max", largest(sink.heard));
        report("click_heard_found", static_cast<double>(sink.heard.size()));
        report("sink_held_median", median(sink.held));
        report("sink_held_least", sink.held.empty() ? NAN : *std::min_element(sink.held.begin(), sink.held.end()));
        if (!hearOnTheServer(heard, std::move(played), *monitor->began(), presses, stream))
            return 1;
        const auto span = stream.span();
        report("sink_dry_ms", 1000 * (span.seconds - static_cast<double>(span.frames) / stream.rate()));
    } else {
        for (Press& press : presses)
            locate(press, heard);
    }
    const auto found = findPresses(heard.samples, heard.rate, presses);

    // Strings: where each started against the press, and the gaps between them. The first one
    // against the press on the device's clock; each after it as a listener hears it after the first.
    int strings = 0;
    std::vector<double> gapErrors, latencies, fromPress; // fromPress: ms after the press less nominal
    // Strums a host stall hit, and of the others those whose every gap is within 1 ms.
    int hit = 0, clear = 0, clearEven = 0;
    for (int k = 0; k < kStrums; ++k) {
        const auto& six = found[static_cast<size_t>(k)];
        const double press = presses[static_cast<size_t>(k)].frame;
        const Clock::time_point pressed = presses[static_cast<size_t>(k)].at;
        const bool stalled = probe.worstBetween(pressed, pressed + kStrumLasts) > kStallTolerance;
        hit += stalled ? 1 : 0;
        strings += static_cast<int>(six.size());
        if (six.size() != kStrings) {
            clear += stalled ? 0 : 1; // a string missing is no even strum
            continue;
        }
        double worstGap = 0;
        const auto first = static_cast<double>(six[0]);
        for (size_t s = 0; s < six.size(); ++s) {
            fromPress.push_back(heard.msBetween(press, first) + heard.listened(first, static_cast<double>(six[s])) - 200
                                - 60 * static_cast<double>(s));
            if (s > 0) {
                gapErrors.push_back(heard.listened(static_cast<double>(six[s - 1]), static_cast<double>(six[s])) - 60);
                worstGap = std::max(worstGap, std::abs(gapErrors.back()));
            }
        }
        if (!stalled) {
            ++clear;
            clearEven += worstGap <= 1 ? 1 : 0;
        }
        latencies.push_back(fromPress[fromPress.size() - kStrings]);
    }
    report("stall_hit", hit);
    report("stall_clear", clear);
    report("stall_clear_even", clearEven);
    report("stall_probe_fifo", probe.scheduling() == "ordinary" ? 0 : 1);
    report("stall_probe_worst", probe.worst());
    report("stall_probe_over", probe.lateWakes(kStallTolerance));
    report("stall_probe_over10", probe.lateWakes(10));
    const std::vector<double> mixedClicks = clicksMixed(clicks, stream);
    report("click_mixed_median", median(mixedClicks));
    report("click_mixed_max", largest(mixedClicks));
    report("click_server_ahead", ahead);
    report("click_found", static_cast<double>(mixedClicks.size()));
    const double latency = median(latencies);
    std::vector<double> fromNominal, gapSizes;
    for (double s : fromPress)
        fromNominal.push_back(s - latency);
    // Strums with every string within 1 ms of its place: against the press, one median latency
    // after it; and within the strum, 60 ms steps from where its first string landed.
    int holding = 0, even = 0;
    for (size_t k = 0; k + kStrings <= fromNominal.size(); k += kStrings) {
        const auto first = fromNominal.begin() + static_cast<long>(k);
        holding += largest({first, first + kStrings}) <= 1;
        std::vector<double> fromFirst;
        for (auto s = first; s != first + kStrings; ++s)
            fromFirst.push_back(*s - *first);
        even += largest(fromFirst) <= 1;
    }
    for (double g : gapErrors)
        gapSizes.push_back(std::abs(g));
    std::vector<double> rates;
    for (const Press& press : presses)
        rates.push_back(press.perMs * 1000);
    report("device_rate", median(rates));
    report("device_rate_low", rates.empty() ? NAN : *std::min_element(rates.begin(), rates.end()));
    report("device_rate_high", rates.empty() ? NAN : *std::max_element(rates.begin(), rates.end()));
    report("strum_found", strings);
    report("strum_expected", 6.0 * kStrums);
    report("strum_gap_error_median", median(gapSizes));
    report("strum_gap_error_max", largest(gapErrors));
    report("strum_latency", latency);
    report("strum_latency_spread", latencies.empty() ? NAN : *std::max_element(latencies.begin(), latencies.end())
                                                                 - *std::min_element(latencies.begin(), latencies.end()));
    report("strum_error_max", largest(fromNominal));
    report("strum_holding", holding);
    report("strum_even", even);

    for (size_t k = 0; k < tempos.size(); ++k) {
        const double interval = 1100 - 100 * tempos[k];
        const auto& beat = found[kStrums + k];
        std::vector<double> errors;
        for (size_t b = 1; b < beat.size(); ++b)
            errors.push_back(
                std::abs(heard.msBetween(static_cast<double>(beat[b - 1]), static_cast<double>(beat[b])) - interval));
        const std::string name = "beats" + std::to_string(static_cast<int>(interval));
        report((name + "_found").c_str(), static_cast<double>(beat.size()));
        report((name + "_error_median").c_str(), median(errors));
        report((name + "_error_max").c_str(), largest(errors));
    }
    report("beats_expected", beats);
    if (const std::optional<int> mixer = test::mixerThread())
        report("mixer_realtime", runsRealTime(*mixer) ? 1 : 0);
    return 0;
}


} // namespace quorvel::bench
