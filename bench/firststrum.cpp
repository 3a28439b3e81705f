// The first strum after start-up, as a user meets it: a fresh program, Strum pressed a while after
// its window's first frame, and once more later, each string found where the sound server played
// it. The device opens after the first frame, so the stream clock has followed its buffers only
// for a moment when the first strum comes.
#include "benchcommon.h"
#include "platform/firstframe.h"
#include "sinkmonitor.h"

#include <QPushButton>

#include <map>

namespace quorvel::bench {

namespace {

// Where a strum's strings start in what the sink played, from `from` (a frame of the recording)
// on, up to `until`, where the program halted them.
std::vector<int64_t> stringsPlayed(std::vector<float>& played, const std::vector<std::string>& files, int64_t from,
                                   int64_t until)
{
    std::map<std::string, std::vector<float>> decoded;
    std::vector<const std::vector<float>*> notes;
    for (const std::string& file : files) {
        auto it = decoded.find(file);
        if (it == decoded.end())
            it = decoded.emplace(file, test::decodeNote(file)).first;
        notes.push_back(&it->second);
    }
    // The vector is not reshaped below, so the pointers hold.
    return test::findNotesInTurn(played, SinkMonitor::kRate, notes, from, until);
}

// Why a strum's strings were not all found, in one line: how well the first one missing matches at
// its best, and where it was due against when the strum played and when the next press (which
// halts it) came, all where the sink played them.
std::string whyMissing(const std::vector<float>& left, const std::vector<int64_t>& found, const std::string& file,
                       int64_t pressed, int64_t from, int64_t until, bool nextPress)
{
    const auto ms = [](int64_t frames) { return 1000.0 * static_cast<double>(frames) / SinkMonitor::kRate; };
    const int64_t after = found.empty() ? from : found.back();
    const int64_t end = std::min({until, static_cast<int64_t>(left.size()), after + SinkMonitor::kRate});
    const test::NoteStart best = test::findNote(left, SinkMonitor::kRate, test::decodeNote(file), static_cast<double>(after),
                                                static_cast<double>(end));
    char text[300];
    if (found.empty()) {
        std::snprintf(text, sizeof text, "string 1 not found (best match %.2f); the search ran %.0f to %.0f ms after the press",
                      best.match, ms(from - pressed), ms(until - pressed));
        return text;
    }
    const double due = static_cast<double>(found.size()) * SoundEngine::kStrumStepMs;
    std::snprintf(text, sizeof text, "string %zu not found (best match %.2f): due %.0f ms after string 1, which played %.0f ms after the press; %s %.1f ms after string 1",
                  found.size() + 1, best.match, due, ms(found.front() - pressed), nextPress ? "the next press came" : "the recording ends",
                  ms(until - found.front()));
    return text;
}

} // namespace

int firstStrumChild(int delayMs, int againMs, const std::string& monitorSource)
{
    SinkMonitor monitor(monitorSource);
    Platform platform = desktopPlatform(test::builtProgramDir());
    platform.dialogs = std::make_unique<ScriptedDialogRunner>();
    MainWindow window(platform);
    window.load();
    std::optional<Clock::time_point> shown;
    afterFirstFrame(window, [&shown] { shown = Clock::now(); });
    showWindow(window, platform);
    for (int waited = 0; !shown && waited < 5000; waited += 5)
        runEvents(5);
    if (!shown) {
        std::fprintf(stderr, "bench: the window drew no frame\n");
        return 1;
    }
    SoundEngine& sound = window.sound();
    QPushButton* strum = window.findChild<QPushButton*>("cmdStrum");
    struct Pressed {
        Clock::time_point at;
        std::vector<std::string> files;
    };
    std::vector<Pressed> presses;
    for (const int after : {delayMs, delayMs + againMs}) {
        const auto due = *shown + std::chrono::milliseconds(after);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        if (left > 0)
            runEvents(static_cast<int>(left));
        presses.push_back({Clock::now(), strumFiles(sound)});
        strum->click();
    }
    runEvents(900);
    std::vector<float> played = monitor.stop();
    if (played.empty() || !monitor.began())
        return 1;
    const auto frameOf = [&monitor](Clock::time_point t) {
        return static_cast<int64_t>(std::chrono::duration<double>(t - *monitor.began()).count() * SinkMonitor::kRate);
    };
    for (size_t k = 0; k < presses.size(); ++k) {
        // The strings come 200 ms after the press and later; the strum before is halted by then.
        const int64_t from = frameOf(presses[k].at) + static_cast<int64_t>(0.15 * SinkMonitor::kRate);
        const int64_t until = k + 1 < presses.size() ? frameOf(presses[k + 1].at) : static_cast<int64_t>(played.size());
        const std::vector<int64_t> six = stringsPlayed(played, presses[k].files, from, until);
        const std::string name = k == 0 ? "first" : "again";
        report((name + "_found").c_str(), static_cast<double>(six.size()));
        double worst = 0;
        std::string gaps;
        for (size_t s = 1; s < six.size(); ++s) {
            const double gap = 1000.0 * static_cast<double>(six[s] - six[s - 1]) / SinkMonitor::kRate;
            worst = std::max(worst, std::abs(gap - SoundEngine::kStrumStepMs));
            char text[16];
            std::snprintf(text, sizeof text, " %.2f", gap);
            gaps += text;
        }
        report((name + "_gap_error").c_str(), six.size() == kStrings ? worst : NAN);
        std::fprintf(stderr, "bench: %s strum %d ms after the first frame, gaps%s\n", name.c_str(),
                     k == 0 ? delayMs : delayMs + againMs, gaps.c_str());
        if (six.size() < kStrings)
            std::fprintf(stderr, "bench:   %s\n", whyMissing(played, six, presses[k].files[six.size()], frameOf(presses[k].at), from,
                                                              until, k + 1 < presses.size()).c_str());
    }
    return 0;
}

} // namespace quorvel::bench
