// Halts as a listener hears them in the mixed stream: a second press 300 ms into a strum, which
// halts strings 1 and 2 and leaves a silence before string 3, and a note changed on the neck,
// whose older note rings on beside the new one until its stop timer halts it. Each figure stands
// beside what the timers say: string 2 sounds 40 ms, the silence lasts 20 ms, the two notes
// sound together for 150 ms. And how far any of these halts, a mute click's and a progression's
// started during a strum besides, steps the sound beyond what its fade allows: a click.
#include "benchcommon.h"
#include "audio/sounddevice.h"
#include "fretboard/fretboard.h"
#include "listening.h"
#include "progression/namechorddialog.h"
#include "progression/progressions.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <map>

namespace quorvel::bench {

namespace {

constexpr int kSecondPresses = 12;
constexpr int kSecondPressMs = 300;
// Neck changes on string 3, each from one fret to another 400 ms later: the first of each pair
// of frets is decoded at its click, as a fret not clicked before is.
constexpr int kChanges = 12;
constexpr int kChangeAfterMs = 400;
constexpr int kNeckString = 3;
// Where a note halted stops being whole in the stream: what is left once the notes are taken away.
constexpr float kLeft = 1e-4f;

double heardMs(int64_t frames)
{
    return 1000.0 * static_cast<double>(frames) / SoundDevice::kRate;
}

} // namespace

int haltsChild()
{
    Listening listening(90, std::nullopt);
    if (!listening.ok)
        return 1;
    Program& p = listening.program;
    test::MixedStream& stream = listening.stream;
    SoundEngine& sound = p.window->sound();
    std::map<std::string, std::vector<float>> decoded;
    const auto note = [&](const std::string& file) -> const std::vector<float>& {
        auto it = decoded.find(file);
        if (it == decoded.end())
            it = decoded.emplace(file, test::decodeNote(file)).first;
        return it->second;
    };

    // Second presses: when each pair was made, and how far apart.
    struct Pair {
        Clock::time_point first, second;
    };
    std::vector<Pair> pairs;
    const std::vector<std::string> files = strumFiles(sound);
    QPushButton* strum = p.child<QPushButton>("cmdStrum");
    for (int k = 0; k < kSecondPresses; ++k) {
        runEvents(100);
        Pair pair;
        pair.first = Clock::now();
        strum->click();
        QTimer::singleShot(kSecondPressMs, Qt::PreciseTimer, [&] {
            pair.second = Clock::now();
            strum->click();
        });
        runEvents(kSecondPressMs + 1500);
        pairs.push_back(pair);
    }

    // Neck changes: where each older note and each newer one start, as the mixer placed them.
    struct Change {
        std::string older, newer;
        int64_t olderAt = -1, newerAt = -1;
    };
    std::vector<Change> changes;
    runEvents(2500); // the strums have rung out
    Fretboard& neck = p.window->fretboard();
    SdlAudio& audio = p.audio();
    const auto latestStart = [&audio] {
        const std::vector<int64_t> starts = audio.soundingStarts();
        return starts.empty() ? int64_t(-1) : starts.back();
    };
    for (int k = 0; k < kChanges; ++k) {
        // Fresh frets in the first half, the same again in the second.
        const int fret = 1 + 2 * (k % (kChanges / 2));
        Change c{sound.notePath(std::to_string(kNeckString) + "_" + std::to_string(fret) + ".mp3"),
                 sound.notePath(std::to_string(kNeckString) + "_" + std::to_string(fret + 1) + ".mp3")};
        const int64_t before = latestStart();
        neck.fretClick(kNeckString, fret);
        for (int waited = 0; latestStart() <= before && waited < 1000; waited += 10)
            runEvents(10);
        c.olderAt = latestStart();
        runEvents(kChangeAfterMs);
        neck.fretClick(kNeckString, fret + 1);
        for (int waited = 0; latestStart() <= c.olderAt && waited < 1000; waited += 10)
            runEvents(10);
        c.newerAt = latestStart();
        runEvents(1500);
        changes.push_back(c);
    }

    // A mute click, and a progression's play pressed during a strum: both halt what sounds.
    const Clock::time_point muted = Clock::now();
    neck.muteclick(kNeckString);
    runEvents(1000);
    clickEntry(p.child<QListWidget>("lstRoot"), 0); // C major, as looked up
    runEvents(200);
    Progressions& prog = p.window->progressions();
    p.dialogs->queue([&prog](QDialog&) {
        NameChordDialog& d = prog.frmNamechord();
        d.txtBeats()->setText(QStringLiteral("2"));
        d.optTab()->setChecked(true);
        d.cmdSave()->click();
    });
    p.child<QPushButton>("cmdAddtoP")->click();
    runEvents(300);
    Pair play;
    play.first = Clock::now();
    strum->click();
    QTimer::singleShot(kSecondPressMs, Qt::PreciseTimer, [&] {
        play.second = Clock::now();
        p.child<QPushButton>("cmdPlay")->click();
    });
    runEvents(kSecondPressMs + 3000);

    const std::vector<float> heard = stream.mono();
    const int64_t base = stream.firstFrame();
    const double rate = stream.rate();

    // Where a press 300 ms into a strum halted it: strings 1 and 2 (when it sounded at all) from
    // where they started up to the halt, and string 3 after the silence.
    struct Cut {
        std::vector<test::Sounding> notes;
        int64_t two = -1, halted = 0, three = 0;
    };
    const auto cutOf = [&](const Pair& pair) -> std::optional<Cut> {
        const double pressed = stream.at(pair.first).frame;
        if (pressed < 0)
            return std::nullopt;
        const test::NoteStart one = test::findNote(heard, static_cast<int>(rate), note(files[0]), pressed + 0.15 * rate, pressed + 0.35 * rate);
        if (one.match < 0.9)
            return std::nullopt;
        const int64_t gap = std::llround(0.06 * rate);
        const test::NoteStart three = test::findNote(heard, static_cast<int>(rate), note(files[2]),
                                                     static_cast<double>(one.frame + gap), static_cast<double>(one.frame + 3 * gap));
        if (three.match < 0.9)
            return std::nullopt;
        const test::NoteStart two = test::findNote(heard, static_cast<int>(rate), note(files[1]), static_cast<double>(one.frame + 1),
                                                   static_cast<double>(three.frame));
        Cut cut{{{&note(files[0]), one.frame}}};
        if (two.match >= 0.9) {
            cut.notes.push_back({&note(files[1]), two.frame});
            cut.two = two.frame;
        }
        cut.three = three.frame;
        cut.halted = test::whereTheyStop(heard, cut.notes, one.frame, three.frame, kLeft);
        return cut;
    };
    // How far each halt steps the sound beyond what its fade allows, in steps of a 16-bit sample.
    std::vector<double> beyond;
    const auto stepsOf = [&](const std::vector<test::Sounding>& halted, const std::vector<test::Sounding>& others, int64_t at) {
        beyond.push_back(32768.0 * test::stepBeyondTheFade(heard, halted, others, at, VoiceMixer::kFadeFrames));
    };

    // And how far each is off what the press's own moment says.
    std::vector<double> apart, stringTwo, silence, silent, overlap, stringTwoOff, silenceOff;
    if (const std::optional<Cut> cut = cutOf(play))
        stepsOf(cut->notes, {}, cut->halted);
    for (const Pair& pair : pairs) {
        const std::optional<Cut> cut = cutOf(pair);
        if (!cut)
            continue;
        stepsOf(cut->notes, {}, cut->halted);
        apart.push_back(std::chrono::duration<double, std::milli>(pair.second - pair.first).count());
        stringTwo.push_back(cut->two >= 0 ? heardMs(std::max<int64_t>(cut->halted - cut->two, 0)) : 0);
        silence.push_back(heardMs(cut->three - cut->halted));
        const double step = SoundEngine::kStrumStepMs, delay = SoundEngine::kStrumDelayMs;
        stringTwoOff.push_back(stringTwo.back() - (apart.back() - delay - step));
        silenceOff.push_back(silence.back() - (delay + 2 * step - apart.back()));
        silent.push_back(heardMs(test::silenceBefore(heard, cut->three)));
    }
    for (const Change& c : changes) {
        if (c.olderAt < 0 || c.newerAt <= c.olderAt)
            continue;
        const std::vector<test::Sounding> both{{&note(c.older), c.olderAt - base}, {&note(c.newer), c.newerAt - base}};
        const int64_t end = c.newerAt - base + static_cast<int64_t>(rate);
        const int64_t halted = test::whereTheyStop(heard, both, c.newerAt - base, end, kLeft);
        if (halted < end) {
            overlap.push_back(heardMs(halted - (c.newerAt - base)));
            stepsOf({both[0]}, {both[1]}, halted);
        }
    }
    // The mute click halts the last change's newer note.
    if (!changes.empty() && changes.back().newerAt >= 0) {
        const test::Sounding newer{&note(changes.back().newer), changes.back().newerAt - base};
        const double from = stream.at(muted).frame;
        if (from >= 0) {
            const int64_t halted = test::whereTheyStop(heard, {newer}, static_cast<int64_t>(from), static_cast<int64_t>(from + rate), kLeft);
            stepsOf({newer}, {}, halted);
        }
    }
    const auto low = [](const std::vector<double>& v) { return v.empty() ? NAN : *std::min_element(v.begin(), v.end()); };
    const auto high = [](const std::vector<double>& v) { return v.empty() ? NAN : *std::max_element(v.begin(), v.end()); };
    report("second_press_apart", median(apart));
    report("second_press_found", static_cast<double>(silence.size()));
    report("second_press_expected", kSecondPresses);
    report("string_two_median", median(stringTwo));
    report("string_two_low", low(stringTwo));
    report("string_two_high", high(stringTwo));
    report("silence_median", median(silence));
    report("silence_low", low(silence));
    report("silence_high", high(silence));
    report("silent_median", median(silent));
    report("halts_found", static_cast<double>(beyond.size()));
    report("halt_step_beyond", beyond.empty() ? NAN : *std::max_element(beyond.begin(), beyond.end()));
    report("string_two_off", largest(stringTwoOff));
    report("silence_off", largest(silenceOff));
    report("overlap_found", static_cast<double>(overlap.size()));
    report("overlap_expected", kChanges);
    report("overlap_median", median(overlap));
    report("overlap_low", low(overlap));
    report("overlap_high", high(overlap));
    return 0;
}

} // namespace quorvel::bench
