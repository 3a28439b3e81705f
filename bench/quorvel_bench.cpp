// Figures for start-up, lookups, loading a chord's notes and the strum's timing. Reports only;
// nothing here fails on a number.
#include "app/mainwindow.h"
#include "chords/chordlists.h"
#include "chords/vocabulary.h"
#include "platform/platform.h"
#include "platform/sdlaudio.h"
#include "sound/soundengine.h"
#include "support/rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

using namespace quorvel;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The real audio layer with every play() time-stamped.
class TimedAudio : public AudioBackend {
public:
    class Player : public NotePlayer {
    public:
        Player(std::unique_ptr<NotePlayer> inner, std::vector<std::pair<std::string, Clock::time_point>>& plays)
            : inner_(std::move(inner)), plays_(plays) {}
        const std::string& name() const override { return inner_->name(); }
        void setLoadpath(const std::string& path) override { inner_->setLoadpath(path); }
        const std::string& loadpath() const override { return inner_->loadpath(); }
        void setSelfstart(bool on) override { inner_->setSelfstart(on); }
        int busystate() const override { return inner_->busystate(); }
        void setPlaypos(double s) override { inner_->setPlaypos(s); }
        void play() override
        {
            plays_.emplace_back(inner_->name(), Clock::now());
            inner_->play();
        }
        void halt() override { inner_->halt(); }

    private:
        std::unique_ptr<NotePlayer> inner_;
        std::vector<std::pair<std::string, Clock::time_point>>& plays_;
    };

    std::unique_ptr<NotePlayer> createPlayer(const std::string& name, Channel channel) override
    {
        return std::make_unique<Player>(real.createPlayer(name, channel), plays);
    }

    SdlAudio real;
    std::vector<std::pair<std::string, Clock::time_point>> plays;
};

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct RealWindow {
    Platform platform;
    TimedAudio* audio = nullptr;
    std::unique_ptr<MainWindow> window;

    RealWindow()
    {
        platform = desktopPlatform(test::builtProgramDir());
        platform.audio.reset(); // one mixer at a time
        auto timed = std::make_unique<TimedAudio>();
        audio = timed.get();
        platform.audio = std::move(timed);
        window = std::make_unique<MainWindow>(platform);
    }
    ~RealWindow() { window.reset(); }
};

void startup()
{
    const auto start = Clock::now();
    RealWindow real;
    real.window->load();
    real.window->show();
    const QPixmap drawn = real.window->grab();
    std::printf("start-up to a drawn window: %.1f ms (%dx%d)\n", msSince(start), drawn.width(), drawn.height());
}

void lookups()
{
    test::Rig rig;
    ChordLists& lists = rig.window().lists();
    const int roots = chords::kRootCount;
    const int rounds = 5;
    const auto start = Clock::now();
    int count = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int r = 0; r < roots; ++r) {
            lists.selectRoot(r);
            for (int v = 0; v < chords::kVarCount; ++v, ++count)
                lists.selectVar(v);
        }
        for (int i = roots; i < chords::kFixedEntries; ++i, ++count)
            lists.selectRoot(i);
    }
    std::printf("lookup by list selection: %.1f us per chord (%d lookups)\n", msSince(start) * 1000 / count, count);
}

void chordLoads()
{
    RealWindow real;
    real.window->load();
    SoundEngine& sound = real.window->sound();
    auto loadRow = [&](const char* files[6]) {
        const auto start = Clock::now();
        for (int s = 6; s >= 1; --s)
            sound.loadNote(*sound.bankPlayer(2, s), files[s - 1]);
        return msSince(start);
    };
    const char* gMajor[6] = {"1_3.mp3", "2_2.mp3", "3_0.mp3", "4_0.mp3", "5_0.mp3", "6_3.mp3"};
    const double first = loadRow(gMajor);
    const double cached = loadRow(gMajor);
    std::printf("loading a chord's six notes: %.2f ms decoding, %.3f ms from the cache\n", first, cached);
}

void strum()
{
    RealWindow real;
    real.window->load();
    waitMs(300); // start-up preloads
    std::vector<double> offsets[6];
    for (int round = 0; round < 10; ++round) {
        real.audio->plays.clear();
        const auto press = Clock::now();
        real.window->sound().cmdStrum()->click();
        waitMs(700);
        for (size_t i = 0; i < real.audio->plays.size() && i < 6; ++i)
            offsets[i].push_back(std::chrono::duration<double, std::milli>(real.audio->plays[i].second - press).count());
    }
    std::printf("strum, play() after the press (nominal 200, 260, 320, 380, 440, 500 ms):\n");
    for (int s = 0; s < 6; ++s) {
        auto& v = offsets[s];
        if (v.empty())
            continue;
        std::sort(v.begin(), v.end());
        std::printf("  string %d: median %.1f ms, min %.1f, max %.1f\n", s + 1, v[v.size() / 2], v.front(), v.back());
    }
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QApplication app(argc, argv);
    startup();
    lookups();
    chordLoads();
    strum();
    return 0;
}
