#pragma once
#include "platform/noteplayer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace quorvel {

// Note players on SDL2_mixer. Decoded notes are cached by path and shared; a chunk lives while a
// player holds it or a mixer channel last played it, so nothing is freed under a sounding channel.
// Without a usable sound card the mixer runs on SDL's silent dummy driver. The mixer is global, so
// one SdlAudio holds it at a time (a second one stays silent), and its players go before it.
class SdlAudio : public AudioBackend {
public:
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    std::unique_ptr<NotePlayer> createPlayer(const std::string& name, Channel channel = Channel::Own) override;

    bool open() const { return open_; }
    std::string driver() const;
    size_t cachedChunks() const;

    struct Chunk;

private:
    class Player;
    friend class Player;

    std::shared_ptr<Chunk> chunk(const std::string& path);
    int freshChannels(int count);
    int ownChannel();
    void releaseOwnChannel(int channel);
    int pooledChannel();
    void ensureChannels(int count);
    void startOn(int channel, const std::shared_ptr<Chunk>& chunk, const void* owner, uint64_t serial);
    bool plays(int channel, const void* owner, uint64_t serial) const;
    void haltChannel(int channel);

    bool open_ = false;
    int channels_ = 0;
    uint64_t serials_ = 0;
    int nextChannel_ = 0; // channels below it belong to a player or to the pool
    std::vector<int> freeOwnChannels_;
    std::vector<int> poolChannels_;
    std::map<std::string, std::weak_ptr<Chunk>> cache_;
    std::set<std::string> reported_;
    struct ChannelUse {
        std::shared_ptr<Chunk> chunk;
        const void* owner = nullptr;
        uint64_t serial = 0;
    };
    std::vector<ChannelUse> uses_;
};

} // namespace quorvel
