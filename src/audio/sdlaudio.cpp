#include "audio/sdlaudio.h"

#include "audio/lockfreering.h"
#include "audio/notedecoder.h"
#include "audio/notefilecheck.h"
#include "audio/realtime.h"
#include "audio/sdllibrary.h"
#include "audio/streamclock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include <unistd.h>

namespace quorvel {

namespace {
constexpr int kRate = 44100;
constexpr int kOwnChannelsAtStart = 24;
constexpr int kPoolGrowth = 32;
// Orders the mixer has not taken yet: far more than one buffer's time of plays ever asks for.
constexpr size_t kOrders = 1024;
// A full ring of orders waits this long for a mixer that mixes no buffer before it is dropped.
constexpr auto kStopped = std::chrono::milliseconds(100);
// The most silence a note is played behind: a tick's note waits at most the latency for the
// stream to reach it, so twice that leaves room to spare.
constexpr auto kMostLead = 2 * SdlAudio::kLatency;

// Only called once the device is open, so the library is loaded.
const SdlLibrary& sdl()
{
    return *sdlLibrary();
}

// The mixer's channels and chunks are global to the process, so only one backend may hold it.
bool mixerTaken = false;

// With `driver` set, that driver is forced even over SDL_AUDIODRIVER in the environment, and only
// for this opening: a later backend chooses afresh.
bool openMixer(const char* driver)
{
    // SDL would turn Ctrl+C and kill into a quit event that nothing here reads.
    sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (driver)
        sdl().SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const bool initialised = sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (driver)
        sdl().SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!initialised)
        return false;
    // Mix_OpenAudio keeps the signed 16-bit samples asked for, so silence is all zero bytes.
    if (sdl().Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, SdlAudio::kBufferFrames) != 0) {
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

// Drivers that feed no sound card or server keep no deadline; SDL's disk driver may even be told
// to mix without pausing, which a real-time thread would do before every other thread.
bool feedsADevice(const char* driver)
{
    return driver && std::strcmp(driver, "disk") != 0 && std::strcmp(driver, "dummy") != 0;
}

// Runs `work` on the owner's thread once its event loop comes round to it, unless the backend is
// gone by then. Without an application nothing runs it: waitDecoded() does the work then.
void onOwnersThread(const std::weak_ptr<SdlAudio*>& self, void (SdlAudio::*work)())
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [self, work] {
                if (auto audio = self.lock())
                    ((*audio)->*work)();
            },
            Qt::QueuedConnection);
    }
}
} // namespace

// What a channel plays, which the mixer sets to the note behind as much silence as it waits, and
// the frame at which the mixer has mixed it all. The owner's thread learns from it whether the
// channel still sounds, without reading the mixer's channels under the mixer's feet.
struct SdlAudio::Voice {
    Mix_Chunk chunk{};
    std::atomic<int64_t> endsAt{std::numeric_limits<int64_t>::max()}; // until the mixer starts it
};

// What the owner's thread asks of the mixer's channels; the mixer's thread carries it out.
struct SdlAudio::Order {
    enum class Kind : uint8_t {
        Play,     // `chunk`'s note on `channel` through `voice`, starting at frame `at`
        Halt,     // `channel`
        Channels, // the mixer is to have `count` channels
    };
    Kind kind = Kind::Halt;
    int channel = 0;
    int count = 0;
    const Chunk* chunk = nullptr;
    Voice* voice = nullptr;
    std::optional<double> at; // none: as soon as it can

    static Order play(int channel, const Chunk* chunk, Voice* voice, std::optional<double> at)
    {
        return Order{Kind::Play, channel, 0, chunk, voice, at};
    }
    static Order halt(int channel) { return Order{Kind::Halt, channel, 0, nullptr, nullptr, std::nullopt}; }
    static Order channels(int count) { return Order{Kind::Channels, 0, count, nullptr, nullptr, std::nullopt}; }
};

// What the opening thread hands over.
struct SdlAudio::Device {
    bool open = false;
    MixFormat format;
    int frameBytes = 0;
    Uint32 leadBytes = 0; // the most silence a note is played behind
    std::unique_ptr<StreamClock> clock;
    int channels = 0; // allocated while the device opened
    LockFreeRing<Order, kOrders> orders;
    // Until the mixer's first buffer, whether its thread is to ask for real-time scheduling (see
    // countMixed); the mixer's thread alone changes it.
    mutable bool askRealTime = false;
};

// A decoded note in memory of our own: `room` bytes of silence, then the note. Channels play
// views into it, which the mixer never frees.
struct SdlAudio::Chunk {
    std::vector<Uint8> samples;
    Uint32 room = 0;

    // Makes `view` the note behind `silence` bytes of silence (at most the room it has), a chunk
    // of its own that borrows the samples.
    void show(Mix_Chunk& view, Uint32 silence) const
    {
        silence = std::min(silence, room);
        view.allocated = 0;
        view.abuf = const_cast<Uint8*>(samples.data()) + (room - silence);
        view.alen = static_cast<Uint32>(samples.size()) - (room - silence);
        view.volume = MIX_MAX_VOLUME;
    }
};

// Reads and decodes the notes asked for, one after another, on a thread of its own.
class SdlAudio::Decoder {
public:
    struct Decoded {
        std::string path;
        std::shared_ptr<Chunk> chunk; // null when the file is no note
        std::string why;
    };

    // `decoded` runs on the decoding thread after each note.
    Decoder(MixFormat format, Uint32 leadBytes, std::function<void(const std::string&)> before,
            std::function<void()> decoded)
        : format_(format), leadBytes_(leadBytes), before_(std::move(before)), decoded_(std::move(decoded)),
          thread_([this] { run(); })
    {
    }
    ~Decoder()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void ask(const std::string& path)
    {
        {
            std::lock_guard lock(mutex_);
            asked_.push_back(path);
        }
        wake_.notify_all();
    }
    std::vector<Decoded> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(done_, {});
    }
    // Until every note asked for is decoded.
    void wait()
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return asked_.empty() && !busy_; });
    }

private:
    void run()
    {
        for (;;) {
            std::string path;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !asked_.empty(); });
                if (stopping_)
                    break;
                path = std::move(asked_.front());
                asked_.pop_front();
                busy_ = true;
            }
            if (before_)
                before_(path);
            Decoded decoded = decode(path);
            {
                std::lock_guard lock(mutex_);
                done_.push_back(std::move(decoded));
                busy_ = false;
            }
            wake_.notify_all();
            if (decoded_)
                decoded_();
        }
        sdl().SDL_TLSCleanup(); // SDL keeps an error buffer for every thread that calls it
    }

    Decoded decode(const std::string& path) const
    {
        Decoded d{path, nullptr, {}};
        // Only a regular file of a note's size reaches the decoder, read whole without blocking.
        std::vector<unsigned char> bytes;
        if (const NoteFileFault fault = readNoteFile(path, bytes); fault != NoteFileFault::None) {
            d.why = describe(fault);
            return d;
        }
        auto chunk = std::make_shared<Chunk>();
        chunk->samples.assign(leadBytes_, 0);
        if (!decodeNote(bytes, format_, chunk->samples, d.why, &stopping_))
            return d;
        chunk->samples.shrink_to_fit();
        chunk->room = leadBytes_;
        d.chunk = std::move(chunk);
        return d;
    }

    const MixFormat format_;
    const Uint32 leadBytes_;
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

class SdlAudio::Player : public NotePlayer {
public:
    Player(SdlAudio& audio, std::string name, Channel mode)
        : audio_(audio), name_(std::move(name)), mode_(mode)
    {
        audio_.players_.insert(this);
    }
    ~Player() override
    {
        halt();
        if (mode_ == Channel::Own)
            audio_.releaseOwnChannel(channel_);
        audio_.players_.erase(this);
    }

    const std::string& name() const override { return name_; }

    void setLoadpath(const std::string& path) override
    {
        halt();
        path_ = path;
        chunk_.reset();
        pending_ = !path.empty();
        // Before the device is open the path waits; taking up the device asks for its note.
        audio_.settle(false);
        if (!audio_.opening())
            take();
    }
    const std::string& loadpath() const override { return path_; }
    void setSelfstart(bool) override {} // a loaded note never starts by itself
    int busystate() const override
    {
        if (waiting_)
            return kSounding;
        return channel_ >= 0 && audio_.plays(channel_, this, serial_) ? kSounding : 0;
    }
    void setPlaypos(double) override {} // every play starts the note from its beginning
    void play() override { start(std::nullopt); }
    void play(TickTime due) override { start(due); }
    void halt() override
    {
        waiting_.reset();
        if (channel_ >= 0 && audio_.plays(channel_, this, serial_))
            audio_.haltChannel(channel_);
    }

    // Takes the note of the path loaded, once the device has settled: at hand, asked for (the
    // player then waits for it), or none.
    void take()
    {
        if (!pending_)
            return;
        chunk_ = audio_.chunk(path_);
        if (!chunk_ && audio_.decoding_.contains(path_))
            return;
        pending_ = false;
        startWaiting();
    }
    // The note of the path it waited for, decoded (or null: no note).
    void decoded(std::shared_ptr<Chunk> chunk)
    {
        chunk_ = std::move(chunk);
        pending_ = false;
    }
    bool waitsFor(const std::string& path) const { return pending_ && path_ == path; }
    // When its waiting play was asked for; plays that waited start in that order.
    uint64_t waitingSince() const { return waiting_ ? waiting_->order : 0; }
    // Starts the play that waited for the note, or drops it when there is no note.
    void startWaiting()
    {
        if (!waiting_)
            return;
        const std::optional<TickTime> due = waiting_->due;
        waiting_.reset();
        if (chunk_)
            begin(due);
    }

private:
    void start(std::optional<TickTime> due)
    {
        // A play during start-up opens the device, and waits for it as for its note.
        if (audio_.opening()) {
            audio_.startOpening();
            audio_.settle(false);
        }
        if (pending_) {
            waiting_ = Waiting{due, ++audio_.plays_};
            return;
        }
        if (chunk_)
            begin(due);
    }
    void begin(std::optional<TickTime> due)
    {
        // A new pooled play leaves the previous one of this voice ringing on its own channel.
        const int channel = mode_ == Channel::Pooled ? audio_.pooledChannel()
                            : channel_ >= 0          ? channel_
                                                     : audio_.ownChannel();
        if (mode_ == Channel::Own)
            channel_ = channel;
        if (channel < 0)
            return;
        // A play the mixer never takes leaves the player with the one it had.
        const uint64_t serial = ++audio_.serials_;
        if (audio_.startOn(channel, chunk_, this, serial, due)) {
            channel_ = channel;
            serial_ = serial;
        }
    }

    SdlAudio& audio_;
    std::string name_;
    Channel mode_;
    int channel_ = -1;
    uint64_t serial_ = 0;
    std::string path_;
    bool pending_ = false; // path_'s note is not taken up yet
    std::shared_ptr<Chunk> chunk_;
    // A play asked for before its note was ready; a later play or a halt replaces it.
    struct Waiting {
        std::optional<TickTime> due;
        uint64_t order;
    };
    std::optional<Waiting> waiting_;
};

void SdlAudio::countMixed(int, void*, int bytes, void* device)
{
    const auto* d = static_cast<const Device*>(device);
    if (d->askRealTime) {
        // An ordinary thread may wait milliseconds behind others on a busy desktop, and a buffer
        // that late runs a sound server's stream of one buffer dry: a gap in the note. Some
        // drivers mix on their sound library's own thread, already real-time at a priority of its
        // own, which stays. Refused, the thread keeps the priority it had.
        d->askRealTime = false;
        if (!runsRealTime(static_cast<int>(gettid())))
            runThisThreadRealTime();
    }
    d->clock->mixed(bytes / d->frameBytes, std::chrono::steady_clock::now());
}

void SdlAudio::carryOut(void* device, uint8_t*, int)
{
    // Called from inside the mixer's own callback: this thread already holds the lock that the
    // channel calls below take.
    auto* d = static_cast<Device*>(device);
    const int64_t next = d->clock->frames(); // this buffer's first frame
    d->orders.drain([&](const Order& order) {
        switch (order.kind) {
        case Order::Kind::Play: {
            const int64_t mostLead = order.chunk->room / static_cast<Uint32>(d->frameBytes);
            const int64_t lead = NotePlacement::lead(order.at, next, mostLead);
            Mix_Chunk& view = order.voice->chunk;
            order.chunk->show(view, static_cast<Uint32>(lead * d->frameBytes));
            const bool plays = sdl().Mix_PlayChannel(order.channel, &view, 0) >= 0;
            order.voice->endsAt.store(next + (plays ? view.alen / d->frameBytes : 0), std::memory_order_release);
            break;
        }
        case Order::Kind::Halt:
            sdl().Mix_HaltChannel(order.channel);
            break;
        case Order::Kind::Channels:
            sdl().Mix_AllocateChannels(order.count);
            break;
        }
    });
}

std::unique_ptr<SdlAudio::Device> SdlAudio::openDevice()
{
    auto device = std::make_unique<Device>();
    std::string why;
    if (!sdlLibrary(&why)) {
        std::fprintf(stderr, "quorvel: the sound library could not be loaded (%s); notes play silently\n", why.c_str());
        return device;
    }
    device->open = openMixer(nullptr);
    if (!device->open) {
        std::fprintf(stderr, "quorvel: no sound card could be opened (%s); notes play silently\n", sdl().SDL_GetError());
        device->open = openMixer("dummy");
        if (!device->open)
            std::fprintf(stderr, "quorvel: the silent audio driver failed too (%s)\n", sdl().SDL_GetError());
    }
    if (!device->open)
        return device;
    sdl().Mix_Init(MIX_INIT_MP3);
    int rate = kRate, channels = 2;
    Uint16 format = AUDIO_S16SYS;
    sdl().Mix_QuerySpec(&rate, &format, &channels);
    device->format = MixFormat{format, channels, rate};
    device->frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    const auto leadFrames = static_cast<Uint32>(std::chrono::duration<double>(kMostLead).count() * rate);
    device->leadBytes = leadFrames * static_cast<Uint32>(device->frameBytes);
    device->clock = std::make_unique<StreamClock>(rate);
    device->askRealTime = feedsADevice(sdl().SDL_GetCurrentAudioDriver());
    device->channels = sdl().Mix_AllocateChannels(kOwnChannelsAtStart + kPoolGrowth);
    sdl().Mix_RegisterEffect(MIX_CHANNEL_POST, &SdlAudio::countMixed, nullptr, device.get());
    sdl().Mix_HookMusic(&SdlAudio::carryOut, device.get());
    return device;
}

SdlAudio::SdlAudio(Opening opening, std::function<void()> beforeOpen,
                   std::function<void(const std::string& path)> beforeDecode)
    : beforeOpen_(std::move(beforeOpen)), beforeDecode_(std::move(beforeDecode)),
      self_(std::make_shared<SdlAudio*>(this))
{
    if (mixerTaken) {
        std::fprintf(stderr, "quorvel: the mixer is already in use; notes play silently\n");
        settled_ = true;
        return;
    }
    mixerTaken = true;
    if (opening == Opening::Wait)
        settle(true);
}

void SdlAudio::startOpening()
{
    if (settled_ || opening_.valid())
        return;
    std::promise<std::unique_ptr<Device>> opened;
    opening_ = opened.get_future();
    opener_ = std::thread([opened = std::move(opened), beforeOpen = std::move(beforeOpen_),
                           self = std::weak_ptr<SdlAudio*>(self_)]() mutable {
        if (beforeOpen)
            beforeOpen();
        auto device = openDevice();
        if (sdlLibrary())
            sdl().SDL_TLSCleanup(); // SDL keeps an error buffer for every thread that calls it
        opened.set_value(std::move(device));
        // The players take up the device at once, not at their next use, so notes loaded
        // meanwhile are decoded before anyone plays them.
        onOwnersThread(self, &SdlAudio::takeUpDevice);
    });
}

SdlAudio::~SdlAudio()
{
    self_.reset();
    if (!settled_ && !opening_.valid()) {
        mixerTaken = false; // never opened: nothing to close
        return;
    }
    settle(true);
    decoder_.reset(); // ends a decode under way
    if (!open_)
        return;
    sdl().Mix_HookMusic(nullptr, nullptr); // orders not taken by now are never carried out
    sdl().Mix_HaltChannel(-1);
    sdl().Mix_UnregisterEffect(MIX_CHANNEL_POST, &SdlAudio::countMixed);
    uses_.clear();
    replaced_.clear();
    cache_.clear();
    sdl().Mix_CloseAudio();
    sdl().Mix_Quit();
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixerTaken = false;
}

bool SdlAudio::settle(bool wait)
{
    if (settled_)
        return open_;
    if (!opening_.valid()) {
        if (!wait)
            return false;
        startOpening();
    }
    if (!wait && opening_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    device_ = opening_.get();
    opener_.join();
    settled_ = true;
    open_ = device_->open;
    if (open_) {
        channels_ = device_->channels;
        uses_.resize(static_cast<size_t>(channels_));
        decoder_ = std::make_unique<Decoder>(device_->format, device_->leadBytes, beforeDecode_,
                                             [self = std::weak_ptr<SdlAudio*>(self_)] {
                                                 onOwnersThread(self, &SdlAudio::takeDecoded);
                                             });
    } else {
        mixerTaken = false;
    }
    // Without a device the plays that waited for it are dropped.
    for (Player* p : players_)
        p->take();
    return open_;
}

void SdlAudio::takeUpDevice()
{
    settle(false);
}

void SdlAudio::waitDecoded()
{
    if (!settled_ && !opening_.valid())
        return; // nothing is asked for before the opening
    settle(true);
    if (decoder_)
        decoder_->wait();
    takeDecoded();
}

void SdlAudio::takeDecoded()
{
    if (!decoder_)
        return;
    std::map<std::string, std::shared_ptr<Chunk>> decoded;
    for (Decoder::Decoded& d : decoder_->take()) {
        decoding_.erase(d.path);
        if (d.chunk)
            cache_[d.path] = d.chunk;
        else if (reported_.insert(d.path).second)
            std::fprintf(stderr, "quorvel: cannot play %s: %s\n", d.path.c_str(), d.why.c_str());
        decoded[d.path] = std::move(d.chunk);
    }
    std::vector<Player*> ready;
    for (Player* p : players_) {
        for (const auto& [path, chunk] : decoded) {
            if (p->waitsFor(path)) {
                p->decoded(chunk);
                ready.push_back(p);
            }
        }
    }
    // Plays that waited start in the order they were asked for: a tick's note after the notes of
    // earlier ticks.
    std::sort(ready.begin(), ready.end(), [](const Player* a, const Player* b) { return a->waitingSince() < b->waitingSince(); });
    for (Player* p : ready)
        p->startWaiting();
}

bool SdlAudio::open()
{
    return settle(true);
}

std::string SdlAudio::driver()
{
    const char* name = settle(true) ? sdl().SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

size_t SdlAudio::cachedChunks()
{
    waitCarriedOut(); // a chunk lives until the mixer has taken the order that replaced it
    size_t n = 0;
    for (const auto& [path, weak] : cache_)
        n += weak.expired() ? 0 : 1;
    return n;
}

std::unique_ptr<NotePlayer> SdlAudio::createPlayer(const std::string& name, Channel channel)
{
    return std::make_unique<Player>(*this, name, channel);
}

std::shared_ptr<SdlAudio::Chunk> SdlAudio::chunk(const std::string& path)
{
    if (!open_ || path.empty())
        return nullptr;
    if (auto it = cache_.find(path); it != cache_.end())
        if (auto shared = it->second.lock())
            return shared;
    if (decoding_.insert(path).second)
        decoder_->ask(path);
    return nullptr;
}

void SdlAudio::ensureChannels(int count)
{
    if (count <= channels_)
        return;
    // Growing by half again keeps reallocations rare when many players are created.
    const int wanted = std::max(count, channels_ + channels_ / 2);
    if (give(Order::channels(wanted))) {
        channels_ = wanted;
        uses_.resize(static_cast<size_t>(channels_));
    }
}

int SdlAudio::freshChannels(int count)
{
    ensureChannels(nextChannel_ + count);
    if (nextChannel_ + count > channels_)
        return -1;
    const int first = nextChannel_;
    nextChannel_ += count;
    return first;
}

int SdlAudio::ownChannel()
{
    if (!open_)
        return -1;
    if (!freeOwnChannels_.empty()) {
        int c = freeOwnChannels_.back();
        freeOwnChannels_.pop_back();
        return c;
    }
    return freshChannels(1);
}

void SdlAudio::releaseOwnChannel(int channel)
{
    if (channel >= 0)
        freeOwnChannels_.push_back(channel);
}

int SdlAudio::pooledChannel()
{
    for (int c : poolChannels_)
        if (!sounding(c))
            return c;
    const int first = freshChannels(kPoolGrowth);
    if (first < 0)
        return -1;
    for (int c = first; c < first + kPoolGrowth; ++c)
        poolChannels_.push_back(c);
    return first;
}

bool SdlAudio::startOn(int channel, const std::shared_ptr<Chunk>& chunk, const void* owner, uint64_t serial,
                       std::optional<TickTime> due)
{
    release();
    std::optional<double> at;
    if (due)
        at = placement_.frameFor(*device_->clock, *due);
    auto voice = std::make_unique<Voice>();
    if (!give(Order::play(channel, chunk.get(), voice.get(), at)))
        return false;
    ChannelUse& use = uses_[static_cast<size_t>(channel)];
    if (use.played.voice)
        replaced_.push_back(Replaced{device_->orders.pushed(), std::move(use.played)});
    use = ChannelUse{Played{chunk, std::move(voice)}, owner, serial, device_->orders.pushed(), true};
    return true;
}

bool SdlAudio::give(const Order& order)
{
    const StreamClock& clock = *device_->clock;
    int64_t frames = clock.frames();
    auto since = std::chrono::steady_clock::now();
    while (!device_->orders.push(order)) {
        // Only a mixer that no longer mixes leaves a thousand orders untaken; while it still mixes,
        // it takes them all at its next buffer.
        if (stoppedAt_ == frames)
            return false;
        if (clock.frames() != frames) {
            frames = clock.frames();
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > kStopped) {
            stoppedAt_ = frames;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stoppedAt_.reset();
    return true;
}

bool SdlAudio::sounding(int channel) const
{
    const ChannelUse& use = uses_[static_cast<size_t>(channel)];
    if (!use.plays)
        return false;
    if (use.order > device_->orders.taken())
        return true;
    return device_->clock->frames() < use.played.voice->endsAt.load(std::memory_order_acquire);
}

void SdlAudio::release()
{
    const uint64_t taken = device_->orders.taken();
    while (!replaced_.empty() && replaced_.front().order <= taken)
        replaced_.pop_front();
}

bool SdlAudio::waitCarriedOut()
{
    if (!settle(true))
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device_->orders.taken() < device_->orders.pushed()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    release();
    return true;
}

bool SdlAudio::plays(int channel, const void* owner, uint64_t serial) const
{
    const ChannelUse& use = uses_[static_cast<size_t>(channel)];
    return use.owner == owner && use.serial == serial && sounding(channel);
}

void SdlAudio::haltChannel(int channel)
{
    release();
    if (!give(Order::halt(channel)))
        return;
    ChannelUse& use = uses_[static_cast<size_t>(channel)];
    use.order = device_->orders.pushed();
    use.plays = false;
}

} // namespace quorvel
