#pragma once
#include "audio/noteplacement.h"
#include "audio/noteplayer.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

class StreamClock;

// Note players on SDL2_mixer. Decoded notes are cached by path and shared; a chunk lives while a
// player holds it or a mixer channel last played it, so nothing is freed under a sounding channel.
// Without a usable sound card the mixer runs on SDL's silent dummy driver. The mixer is global, so
// one SdlAudio holds it at a time (a second one stays silent), and its players go before it.
//
// Opening the device can take a while (loading the mixer's libraries, and without a sound card
// SDL waits for ALSA before it falls back to the dummy driver), so it runs on a thread of its own.
// Decoding a note takes a while too, the more the longer the file, so notes are decoded on a
// thread of their own, into memory this backend owns, and handed back through the event loop.
// Neither ever holds the owner's thread: a load returns at once, and a play asked for while the
// device opens or before its note is decoded waits in the player (which counts as sounding) and
// starts once the note is ready, a tick's note still at its own time when that is ahead.
//
// The owner's thread never calls the mixer's channels, which would take the lock the mixer holds
// while it mixes: a thread preempted inside it would make a buffer late. It gives orders through a
// lock-free ring instead, and the mixer's thread carries them out before it mixes its next buffer.
// So a play counts as sounding from the moment it is asked for and until the mixer has mixed all
// of it (the owner's thread never reads the mixer's channels either), and the memory a channel
// plays is kept until the mixer has taken the order that replaces it.
//
// A note played for a timer tick starts one fixed latency after the tick was due, at the exact
// frame of the output stream, not at the start of whichever buffer the mixer fills next: the
// mixer plays it with as much silence in front as it must wait. A clock kept from the mixer's
// buffers says where the stream is.
class SdlAudio : public AudioBackend {
public:
    // From a tick's due time to its note in the stream: the buffer being mixed and a tick handled
    // up to 10 ms late both fit in it.
    static constexpr std::chrono::milliseconds kLatency{28};
    // Frames per mixer buffer. The latency must hold a buffer and a tick handled a little late, so
    // a smaller buffer would let it be smaller; but SDL gives a PulseAudio stream room for just one
    // buffer, and at 512 frames one a few milliseconds late runs the server dry in mid-note.
    static constexpr int kBufferFrames = 768;

    enum class Opening {
        Wait,  // the constructor returns with the device open
        Later, // the device opens at startOpening() or at the first play, whichever is first
    };

    // `beforeOpen` runs on the opening thread before the device is opened, `beforeDecode` on the
    // decoding thread before each note is decoded; tests hold the opening and decoding with them.
    explicit SdlAudio(Opening opening = Opening::Wait, std::function<void()> beforeOpen = {},
                      std::function<void(const std::string& path)> beforeDecode = {});
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    std::unique_ptr<NotePlayer> createPlayer(const std::string& name, Channel channel = Channel::Own) override;
    void startOpening() override;

    // These wait for the opening to end.
    bool open();
    std::string driver();
    size_t cachedChunks();
    // True until the players have taken up the opened device (or learnt that none opened).
    bool opening() const { return !settled_; }
    // True while a note asked for is decoded or waits to be handed back.
    bool decoding() const { return !decoding_.empty(); }
    // Waits for an opening under way and for every note asked for, takes them up and starts the
    // plays that waited for them, without the event loop: for tests and benchmarks.
    void waitDecoded();
    // Waits until the mixer has carried out every play and halt asked for, so that its channels
    // show them: for tests and benchmarks. False when the mixer stopped taking them.
    bool waitCarriedOut();

    struct Chunk;

private:
    class Player;
    friend class Player;
    struct Device;
    struct Order;
    struct Voice;
    class Decoder;

    static std::unique_ptr<Device> openDevice();
    static void countMixed(int channel, void* stream, int bytes, void* device);
    // On the mixer's thread, before each buffer is mixed.
    static void carryOut(void* device, uint8_t* stream, int bytes);
    // Hands an order to the mixer's thread; false when the mixer has stopped taking them.
    bool give(const Order& order);
    // The channel plays, or is ordered to play and the mixer has not taken the order yet.
    bool sounding(int channel) const;
    // Frees what channels played once the mixer has taken the orders that replaced it.
    void release();
    // Takes up the opened device once the opening has ended: true when it is open. With `wait`
    // it waits for the opening; without, it answers false while the opening goes on.
    bool settle(bool wait);
    // The decoded note of `path` when it is at hand; otherwise it is asked for, unless it already
    // is, and is handed to the players that hold the path once decoded.
    std::shared_ptr<Chunk> chunk(const std::string& path);
    // Takes up the notes decoded so far and starts the plays that waited for them.
    void takeDecoded();
    void takeUpDevice();
    int freshChannels(int count);
    int ownChannel();
    void releaseOwnChannel(int channel);
    int pooledChannel();
    void ensureChannels(int count);
    // False when the mixer has stopped taking orders.
    bool startOn(int channel, const std::shared_ptr<Chunk>& chunk, const void* owner, uint64_t serial,
                 std::optional<TickTime> due);
    bool plays(int channel, const void* owner, uint64_t serial) const;
    void haltChannel(int channel);

    std::function<void()> beforeOpen_;
    std::function<void(const std::string&)> beforeDecode_;
    std::thread opener_;
    std::future<std::unique_ptr<Device>> opening_;
    bool settled_ = false;
    std::unique_ptr<Device> device_;
    // Lets a settle queued to the event loop by the opening thread find this backend gone.
    std::shared_ptr<SdlAudio*> self_;
    bool open_ = false;
    NotePlacement placement_{kLatency};
    std::set<Player*> players_;
    int channels_ = 0;
    uint64_t serials_ = 0;
    int nextChannel_ = 0; // channels below it belong to a player or to the pool
    std::vector<int> freeOwnChannels_;
    std::vector<int> poolChannels_;
    std::map<std::string, std::weak_ptr<Chunk>> cache_;
    std::set<std::string> decoding_; // asked for and not yet taken up
    std::unique_ptr<Decoder> decoder_;
    uint64_t plays_ = 0; // counts the plays asked for, so those that waited start in order
    std::set<std::string> reported_;
    struct Played {
        std::shared_ptr<Chunk> chunk; // alive while the channel may play it
        std::unique_ptr<Voice> voice; // what the channel plays
    };
    struct ChannelUse {
        Played played;
        const void* owner = nullptr;
        uint64_t serial = 0;
        uint64_t order = 0; // the channel's latest order, counted as the ring counts them
        bool plays = false; // and whether it was a play
    };
    std::vector<ChannelUse> uses_;
    struct Replaced {
        uint64_t order; // the order after which the mixer no longer reads it
        Played played;
    };
    std::deque<Replaced> replaced_;
    // The mixer's frame when it was last found taking no orders; orders are dropped while it
    // stays there.
    std::optional<int64_t> stoppedAt_;
};

} // namespace quorvel
