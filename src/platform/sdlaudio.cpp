/*
 * Plays notes through SDL_mixer. SdlAudio opens the process-wide mixer, falling back to the dummy
 * driver, and caches decoded chunks by path through weak pointers. Own players keep one channel
 * for life, returned to a free list when they go; Pooled players take any idle channel from a pool
 * that grows in blocks. Each play stamps its channel with the player and a fresh serial, so a
 * player sees or halts only its own latest sound.
 */
#include "platform/sdlaudio.h"

#include "platform/notefilecheck.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>

namespace quorvel {

namespace {
constexpr int kRate = 44100;
// Channels allocated as soon as the mixer opens.
constexpr int kOwnChannelsAtStart = 24;
// Pooled channels are added in blocks of this many when none is idle.
constexpr int kPoolGrowth = 32;

// The mixer's channels and chunks are global to the process, so only one backend may hold it.
bool mixerTaken = false;

// With `driver` set, that driver is forced even over SDL_AUDIODRIVER in the environment, and only
// for this opening: a later backend chooses afresh.
bool openMixer(const char* driver)
{
    // SDL would turn Ctrl+C and kill into a quit event that nothing here reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (driver)
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const bool initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // The hint is reset whether or not initialisation succeeded.
    if (driver)
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!initialised)
        return false;
    // Stereo, native-endian signed 16-bit; on failure the audio subsystem is shut again so a retry
    // starts afresh.
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}
} // namespace

// Owns one decoded chunk, freed when its last holder lets go: the cache holds it only weakly,
// players and channel uses strongly.
struct SdlAudio::Chunk {
    Mix_Chunk* mix = nullptr;
    ~Chunk()
    {
        if (mix)
            Mix_FreeChunk(mix);
    }
};

class SdlAudio::Player : public NotePlayer {
public:
    Player(SdlAudio& audio, std::string name, Channel mode)
        : audio_(audio), name_(std::move(name)), mode_(mode)
    {
        if (mode_ == Channel::Own)
            channel_ = audio_.ownChannel();
    }
    ~Player() override
    {
        halt();
        if (mode_ == Channel::Own)
            audio_.releaseOwnChannel(channel_);
    }

    const std::string& name() const override { return name_; }

    void setLoadpath(const std::string& path) override
    {
        halt();
        path_ = path;
        chunk_ = audio_.chunk(path);
    }
    const std::string& loadpath() const override { return path_; }
    void setSelfstart(bool) override {} // a loaded note never starts by itself
    int busystate() const override
    {
        // Sounding only if the channel's latest start was this player's latest play; another
        // player reusing a pooled channel makes this false.
        return channel_ >= 0 && audio_.plays(channel_, this, serial_) ? kSounding : 0;
    }
    void setPlaypos(double) override {} // every play starts the note from its beginning
    void play() override
    {
        if (!chunk_ || !audio_.open_)
            return;
        if (mode_ == Channel::Pooled) {
            // A new play leaves the previous one of this voice ringing on its own channel.
            channel_ = audio_.pooledChannel();
        }
        if (channel_ < 0)
            return;
        // One shared counter, so no two plays of any players share a serial.
        serial_ = ++audio_.serials_;
        audio_.startOn(channel_, chunk_, this, serial_);
    }
    void halt() override
    {
        if (channel_ >= 0 && audio_.plays(channel_, this, serial_))
            audio_.haltChannel(channel_);
    }

private:
    SdlAudio& audio_;
    std::string name_;
    Channel mode_;
    int channel_ = -1;
    uint64_t serial_ = 0;
    std::string path_;
    std::shared_ptr<Chunk> chunk_;
};

SdlAudio::SdlAudio()
{
    // A second backend stays closed: open_ is false, so every player it makes is silent.
    if (mixerTaken) {
        std::fprintf(stderr, "quorvel: the mixer is already in use; notes play silently\n");
        return;
    }
    open_ = openMixer(nullptr);
    if (!open_) {
        std::fprintf(stderr, "quorvel: no sound card could be opened (%s); notes play silently\n", SDL_GetError());
        open_ = openMixer("dummy");
        if (!open_)
            std::fprintf(stderr, "quorvel: the silent audio driver failed too (%s)\n", SDL_GetError());
    }
    if (open_) {
        mixerTaken = true;
        // The result is not checked; a missing MP3 decoder shows up as a per-file load error.
        Mix_Init(MIX_INIT_MP3);
        ensureChannels(kOwnChannelsAtStart);
    }
}

SdlAudio::~SdlAudio()
{
    if (!open_)
        return;
    Mix_HaltChannel(-1);
    uses_.clear();
    cache_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Frees the mixer for a later backend.
    mixerTaken = false;
}

std::string SdlAudio::driver() const
{
    const char* name = open_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

size_t SdlAudio::cachedChunks() const
{
    size_t n = 0;
    // Entries whose chunk was freed stay in the map but are not counted.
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
    // A cached chunk is reused only while someone still holds it; an expired entry is overwritten
    // below.
    if (auto it = cache_.find(path); it != cache_.end())
        if (auto shared = it->second.lock())
            return shared;
    // Only a regular file of a note's size reaches the decoder, read whole without blocking.
    std::vector<unsigned char> bytes;
    const NoteFileFault fault = readNoteFile(path, bytes);
    // The int size cast holds because readNoteFile refuses files over kNoteFileLimit; passing 1
    // lets the loader free the RWops.
    Mix_Chunk* mix = fault == NoteFileFault::None
                         ? Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1)
                         : nullptr;
    if (!mix) {
        // Each failing path is reported once, however often it is loaded.
        if (reported_.insert(path).second)
            std::fprintf(stderr, "quorvel: cannot play %s: %s\n", path.c_str(),
                         fault == NoteFileFault::None ? Mix_GetError() : describe(fault));
        return nullptr;
    }
    auto shared = std::make_shared<Chunk>();
    shared->mix = mix;
    cache_[path] = shared;
    return shared;
}

void SdlAudio::ensureChannels(int count)
{
    // With 24 channels, asking for 25 requests max(25, 24 + 12) = 36.
    if (count <= channels_)
        return;
    // Growing by half again keeps reallocations rare when many players are created.
    const int allocated = Mix_AllocateChannels(std::max(count, channels_ + channels_ / 2));
    // Only a grown count is taken, and uses_ grows with it so every channel index has an entry.
    if (allocated > channels_) {
        channels_ = allocated;
        uses_.resize(static_cast<size_t>(channels_));
    }
}

int SdlAudio::freshChannels(int count)
{
    // Channels are handed out upward from nextChannel_ and never returned to it; -1 when the mixer
    // cannot supply count more.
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
    // The first idle pool channel is reused, whoever played on it last.
    for (int c : poolChannels_)
        if (!Mix_Playing(c))
            return c;
    // All busy: with nextChannel_ at 24, channels 24 to 55 join the pool and 24 is returned.
    const int first = freshChannels(kPoolGrowth);
    if (first < 0)
        return -1;
    for (int c = first; c < first + kPoolGrowth; ++c)
        poolChannels_.push_back(c);
    return first;
}

void SdlAudio::startOn(int channel, const std::shared_ptr<Chunk>& chunk, const void* owner, uint64_t serial)
{
    Mix_HaltChannel(channel);
    ChannelUse& use = uses_[static_cast<size_t>(channel)];
    use.chunk = chunk; // keeps the chunk alive while this channel may play it
    use.owner = owner;
    use.serial = serial;
    Mix_PlayChannel(channel, chunk->mix, 0);
}

bool SdlAudio::plays(int channel, const void* owner, uint64_t serial) const
{
    const ChannelUse& use = uses_[static_cast<size_t>(channel)];
    // Owner and serial must both match the latest start, and the channel must still be sounding.
    return use.owner == owner && use.serial == serial && Mix_Playing(channel);
}

void SdlAudio::haltChannel(int channel)
{
    Mix_HaltChannel(channel);
}

} // namespace quorvel
