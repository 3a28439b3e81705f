#pragma once
#include "audio/noteplayer.h"
#include "audio/voicemixer.h"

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
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace quorvel {

class DecodeQueue;
class SoundDevice;
struct DecodedNote;

// Note players on a sound device of their own, opened through SDL's audio API, whose callback
// mixes our voices. Decoded notes are cached by path and shared; a note lives while a player holds
// it or a voice may still play it, so nothing is freed under a sounding voice. Without a usable
// sound card the device opens on SDL's silent dummy driver.
//
// Opening the device can take a while (loading SDL, and without a sound card SDL waits for ALSA
// before it falls back to the dummy driver), so it runs on a thread of its own. Decoding a note
// takes a while too, the more the longer the file, so notes are decoded on a thread of their own,
// into memory this backend owns, and handed back through the event loop. Neither ever holds the
// owner's thread: a load returns at once, and a play asked for while the device opens or before
// its note is decoded waits in the player (which counts as sounding) and starts once the note is
// ready, a tick's note keeping its place in the chain of the ticks before it.
//
// The owner's thread reaches the audio thread only through the mixer's lock-free ring of orders,
// and reads back only what the mixer publishes in atomics. So a play counts as sounding from the
// moment it is asked for and until the mixer has mixed all of it, a halt silences it from the
// moment it is asked for, while the mixer sounds its note on up to the halt's frame and fades it
// out, and the memory a voice plays is kept until the mixer is done with it.
class SdlAudio : public AudioBackend {
public:
    // From a tick's due time to its note in the mixed stream: a tick handled late, or a mixer
    // buffer mixed late, by a host stall of up to some 40 ms still finds its frame ahead of the
    // stream. A strum's first string comes 200 ms after the press, so nobody hears this delay.
    static constexpr std::chrono::milliseconds kLatency{60};
    // Frames per mixer buffer on every driver but PipeWire's own: a play as soon as possible waits
    // for the next buffer.
    static constexpr int kBufferFrames = 512;
    // Frames per mixer buffer on PipeWire's own backend. SDL hands the server one buffer each time
    // the server asks, at most once a cycle of its graph, so a buffer shorter than a cycle leaves
    // the rest of the cycle silent; and a buffer that is no whole number of cycles makes the asks
    // uneven, one cycle missed now and then, which pulls a strum's strings apart. PipeWire's
    // cycles run up to 2048 frames of its 48 kHz clock (its own configuration raises the least to
    // 1024 inside virtual machines), and those 2048 frames are 1882 of ours: a whole number of
    // cycles of every quantum up to that. A tick's order waits up to one such buffer before the
    // mixer takes it, so there a tick's latency rides through host stalls of some 15 ms only.
    static constexpr int kPipeWireFrames = 1882;
    // The frames per buffer asked of SDL's driver `driver`, for the life of the device.
    static int bufferFrames(std::string_view driver);
    // What a PulseAudio server is asked to hold ahead of what it plays. SDL would ask for one
    // buffer, which a short stall of the audio thread runs dry; a server holds less than it is
    // asked, so the ask leaves room for that. A click's note waits behind all of it, so no more
    // than keeps a click heard within a tick's latency.
    static constexpr std::chrono::milliseconds kServerAhead{50};
    // Asks a PulseAudio server for kServerAhead through the environment, unless the user's own
    // environment asks for something else; true when it was asked here. Only main() calls it,
    // before any thread starts: nothing changes the environment after.
    static bool askServerLatency();
    // The variables askServerLatency set, which are the program's own and not for the programs it
    // starts (a browser).
    static std::vector<std::string> environmentOfOurOwn();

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

    std::unique_ptr<NotePlayer> createPlayer(const std::string& name, MixerVoice voice = MixerVoice::Own) override;
    void startOpening() override;
    void onTrouble(std::function<void(Trouble)> tell) override;
    void onNoteRefused(NoteRefused tell) override { tellRefused_ = std::move(tell); }

    // These wait for the opening to end.
    bool open();
    std::string driver();
    // How many decoded notes are in memory once the mixer has taken every order. The tests of
    // shared and freed notes (sdlvoices, sdlnoteplayer, notefiles) count with it: memory shows
    // nothing of one note more or less.
    size_t decodedNotesHeld();
    // The device, once open; null otherwise. For tests and benchmarks.
    SoundDevice* device();
    // True until the players have taken up the opened device (or learnt that none opened).
    bool opening() const { return !settled_; }
    // True while a note asked for is decoded or waits to be handed back.
    bool decoding() const { return !decoding_.empty(); }
    // Waits for an opening under way and for every note asked for, takes them up and starts the
    // plays that waited for them, without the event loop: for tests and benchmarks.
    void waitDecoded();
    // Waits until the mixer has taken every play and halt asked for: for tests and benchmarks.
    // False when the mixer stopped taking them.
    bool waitCarriedOut();
    // Once the mixer has taken every order: the first frames of the notes its voices play, in
    // order. The placement tests on SDL's drivers and the bench's neck clicks and halts read where
    // the mixer put a note with it, to find it in the mixed stream.
    std::vector<int64_t> soundingStarts();
    // Whether the decoded note of `path` is in memory.
    bool holds(const std::string& path) const;
    // How often the notes kept for the mixer alone were looked at again:
    // SdlAudio.ANoteNothingCanPlayAnyMoreGoesWithoutWaitingForTheNextPlay waits for such a round
    // to tell that a note halted is not let go before the mixer took the halt.
    int releaseRounds() const { return releaseRounds_; }

private:
    class Player;
    friend class Player;
    // When a play starts: as soon as it can, at a tick's frame, or at once for a click.
    struct Soon {};
    using When = std::variant<Soon, TickNote, PressNote>;
    static bool isTick(const When& when) { return std::holds_alternative<TickNote>(when); }
    // What the opening thread hands over.
    struct Opened {
        std::unique_ptr<SoundDevice> device;
        bool fellBack = false; // no sound device opened: the silent driver, or nothing, took its place
        Opened();
        Opened(Opened&&) noexcept;
        Opened& operator=(Opened&&) noexcept;
        ~Opened();
    };

    // `lost` runs on any thread once the device opened is lost.
    static Opened openDevice(const std::function<void()>& lost);
    // Hands an order to the mixer's thread; false when the mixer has stopped taking them.
    bool give(const VoiceMixer::Order& order);
    // The mixer may still read the voice's note: an order the mixer has not taken yet, or a note
    // it has not mixed to its end (a halt's fade included).
    bool busy(int voice) const;
    // The voice plays to the program: its latest order was a play, and the mixer may still sound it.
    bool sounding(int voice) const;
    // Frees what voices played once the mixer has taken the orders that replaced it; what the
    // mixer may still read, and nothing else holds, is looked at again a little later.
    void release();
    bool keptForTheMixerAlone() const;
    void releaseLater();
    // Takes up the opened device once the opening has ended: true when it is open. With `wait`
    // it waits for the opening; without, it answers false while the opening goes on.
    bool settle(bool wait);
    // The decoded note of `path` when it is at hand; otherwise it is asked for, unless it already
    // is, and is handed to the players that hold the path once decoded. `waitedFor`: a play waits
    // for it, so it comes before the notes no play waits for.
    std::shared_ptr<DecodedNote> note(const std::string& path, bool waitedFor = false);
    // A player no longer waits for the note of `path`: unless another one does, it is not decoded.
    void forgo(const std::string& path);
    // Takes up the notes decoded so far and starts the plays that waited for them.
    void takeDecoded();
    // Starts the plays that waited and may start now, in the order they were asked for: a tick's
    // play waits on while an earlier tick's play waits for its note, however its own note came.
    void startWaitingPlays();
    // Whether a tick's play waits for its note.
    bool ticksHeld() const;
    void takeUpDevice();
    // Tells a lost device, once; SDL's report of it comes here through the event loop.
    void noticeLoss();
    // False once the device is lost, which is told once.
    bool playable();
    void tell(Trouble trouble);
    // A voice for a new play: a silent one, or else the oldest pooled one.
    int freeVoice();
    // The voice playing, or -1 when the mixer stopped taking orders. `stops`: a voice whose note
    // stops where this one starts (the player's note this play restarts), or -1.
    int startOn(int voice, bool pooled, const std::shared_ptr<DecodedNote>& note, const void* owner, uint64_t serial,
                const When& when, int stops);
    bool plays(int voice, const void* owner, uint64_t serial) const;
    // Halts the voice at its tick's frame, or as soon as it can.
    void haltVoice(int voice, std::optional<TickNote> tick);

    std::function<void()> beforeOpen_;
    std::function<void(const std::string&)> beforeDecode_;
    std::thread opener_;
    std::future<Opened> opening_;
    bool settled_ = false;
    std::unique_ptr<SoundDevice> device_;
    // Lets a settle queued to the event loop by the opening thread find this backend gone.
    std::shared_ptr<SdlAudio*> self_;
    std::set<Player*> players_;
    uint64_t serials_ = 0;
    std::map<std::string, std::weak_ptr<DecodedNote>> cache_;
    std::set<std::string> decoding_; // asked for and not yet taken up
    std::unique_ptr<DecodeQueue> decodeQueue_;
    uint64_t plays_ = 0; // counts the plays asked for, so those that waited start in order
    std::set<std::string> reported_;
    NoteRefused tellRefused_;
    std::function<void(Trouble)> tell_;
    std::set<Trouble> troubles_; // met so far
    std::set<Trouble> told_;
    struct VoiceUse {
        std::shared_ptr<DecodedNote> note; // alive while the voice may play it
        const void* owner = nullptr;
        uint64_t serial = 0;
        uint64_t order = 0; // the voice's latest order, counted as the ring counts them
        bool plays = false; // and whether it was a play
        bool pooled = false;
    };
    std::vector<VoiceUse> uses_;
    int nextVoice_ = 0; // where the search for a silent voice starts
    struct Replaced {
        uint64_t order; // the order after which the mixer no longer reads it
        std::shared_ptr<DecodedNote> note;
    };
    std::deque<Replaced> replaced_;
    bool releaseDue_ = false;
    int releaseRounds_ = 0;
    // The mixer's frame when it was last found taking no orders; orders are dropped while it
    // stays there.
    std::optional<int64_t> stoppedAt_;
};

} // namespace quorvel
