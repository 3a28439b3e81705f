#pragma once
#include "platform/ticktime.h"

#include <functional>
#include <memory>
#include <string>

namespace quorvel {

// One voice that holds one loaded note file at a time.
class NotePlayer {
public:
    static constexpr int kSounding = 2; // busystate while the note sounds

    virtual ~NotePlayer() = default;
    virtual const std::string& name() const = 0;

    // Loading halts whatever the player sounded (in a tick's handler at that tick's moment, as
    // halt(TickNote) does; elsewhere as halt() does) and never starts the new note.
    virtual void setLoadpath(const std::string& path) = 0;
    virtual const std::string& loadpath() const = 0; // exactly what was set last, "" if never
    virtual void setSelfstart(bool on) = 0;
    virtual int busystate() const = 0;
    virtual void setPlaypos(double seconds) = 0;
    // Starts the note as soon as possible (a click on the neck).
    virtual void play() = 0;
    // Starts the note of a timer tick: the first note of its chain sounds one fixed latency after
    // its tick was due, and each note after it in the chain as long after the one before as its
    // tick was due after that one's, so a strum's strings sound 60 ms apart however late each tick
    // was handled. A note whose moment has passed when it reaches the sound starts as soon as
    // possible. A player that cannot place its notes plays them as soon as possible.
    virtual void play(TickNote) { play(); }
    // Starts the note of a click as soon as possible, as play() does; a tick that counts from the
    // click (the string's stop timer) counts from where the note starts.
    virtual void play(PressNote) { play(); }
    // Silences the note as soon as possible, fading it out over a few milliseconds rather than
    // stepping it to zero, which clicks.
    virtual void halt() = 0;
    // Silences the note at the moment of a tick (its due time) or a press, placed in the output
    // stream as a tick's note is, and fades it out there: what the player sounds up to that frame
    // is heard. To the program the player is silent at once (busystate), as it sounds at once
    // after a play.
    virtual void halt(TickNote) { halt(); }
};

class AudioBackend {
public:
    // Which of the mixer's voices a player's notes sound on.
    enum class MixerVoice {
        Own,    // one note at a time: a play restarts it, the note before fading out where it starts
        Pooled, // any free voice at each play, so overlapping notes are not cut
    };
    virtual ~AudioBackend() = default;
    virtual std::unique_ptr<NotePlayer> createPlayer(const std::string& name, MixerVoice voice = MixerVoice::Own) = 0;
    // A backend that opens its device slowly begins to here, once the window is on screen; the
    // first note played opens it in any case.
    virtual void startOpening() {}

    // What the window tells the user about the sound, once each.
    enum class Trouble {
        NoDevice,   // no sound device opened: notes are silent
        DeviceLost, // the device went away while the program ran
    };
    // `tell` runs on the owner's thread, once for each trouble, also for one met before it was set.
    virtual void onTrouble(std::function<void(Trouble)> tell) { (void)tell; }
    // `tell` runs on the owner's thread, once for each note file that passed the note check and
    // still could not be decoded, with the reason: the set's check did not count it.
    using NoteRefused = std::function<void(const std::string& path, const std::string& why)>;
    virtual void onNoteRefused(NoteRefused tell) { (void)tell; }
};

} // namespace quorvel
