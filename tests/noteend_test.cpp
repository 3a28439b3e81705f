// Where a note's frames end and what they count: LAME notes whose Info frame counts other than their
// frames hold, as a careless tagger or a damaged copy leaves them, with each kind of bytes behind
// them, and notes whose last frames mpg123 finds only by hunting. What plays is asked of mpg123
// itself, linked here: what it decodes from the note's own bytes.
#include "audio/mp3length.h"
#include "audio/notedecoder.h"
#include "support/lamenotes.h"
#include "support/mp3frames.h"
#include "support/mpg123frames.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::Bytes;
using test::infoEdited;
using test::lameNote;
using test::operator+;

// What the program makes of a note's bytes: the check's answer, in memory and from a file, and the
// decoded samples at the note's own rate and channels.
struct Played {
    Mp3Length length;
    NoteFileFault fromFile = NoteFileFault::None;
    bool decoded = false;
    std::vector<Uint8> samples;
    std::string why;
};

Played played(const Bytes& bytes, int channels)
{
    Played p;
    p.length = measureMp3(bytes);
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "note.mp3";
    test::writeBytes(file, bytes);
    p.fromFile = checkNoteFile(file);
    p.decoded = decodeNote(bytes, {AUDIO_S16SYS, channels, std::max(p.length.sampleRate, 8000)}, p.samples, p.why);
    return p;
}

// Whether `samples` are `pcm`, sample for sample.
bool samePcm(const std::vector<Uint8>& samples, const std::vector<std::int16_t>& pcm)
{
    return samples.size() == pcm.size() * sizeof(std::int16_t) && std::memcmp(samples.data(), pcm.data(), samples.size()) == 0;
}

// mpg123 plays the note's frames as it would without what lies behind them, and decodes junk
// frames there too; the note plays exactly the first, and the check counts it.
TEST(NoteEnd, AnInfoFrameThatMiscountsPlaysWhatMpg123DecodesOfTheNotesFramesWhateverLiesBehind)
{
    const Bytes twoSeconds = lameNote({.samples = 2 * 44100});
    const Bytes sixteenFrames = lameNote({.samples = 17000});
    ASSERT_EQ(test::mpg123FrameOffsets(sixteenFrames).size(), 16u);
    struct Edit {
        const char* what;
        Bytes note;
    };
    const std::vector<Edit> edits{
        {"as LAME wrote it", twoSeconds},
        // mpg123_length counts more than mpg123_read gives.
        {"3 frames, delay 4,095, padding 0", infoEdited(twoSeconds, {3, 4095, 0})},
        {"13 of 16 frames, padding 146", infoEdited(sixteenFrames, {13, {}, 146})},
        {"1,000 frames", infoEdited(twoSeconds, {1000, {}, {}})},
        // And less.
        {"1 frame", infoEdited(twoSeconds, {1, {}, {}})},
        {"2 frames, delay 4,095, padding 4,095", infoEdited(twoSeconds, {2, 4095, 4095})},
        {"3 frames, delay 0, padding 4,095", infoEdited(twoSeconds, {3, 0, 4095})},
        {"delay and padding 4,095", infoEdited(twoSeconds, {{}, 4095, 4095})},
    };
    Bytes text;
    while (text.size() < 500)
        text = text + test::bytesOf("Downloaded from somewhere. ");
    text.resize(500);
    const std::vector<std::uint64_t> frames = test::mpg123FrameOffsets(twoSeconds);
    const Bytes ownKind(twoSeconds.begin() + static_cast<std::ptrdiff_t>(frames[10]),
                        twoSeconds.begin() + static_cast<std::ptrdiff_t>(frames[11]));
    struct Tail {
        const char* what;
        Bytes bytes;
    };
    const std::vector<Tail> tails{
        {"nothing behind it", {}},
        {"2,000 zeros behind it", Bytes(2000, 0)},
        {"500 bytes of text and a 48 kHz frame behind it", text + test::silentFrames({3, 14, 1, false, 960}, 1)},
        {"500 bytes of text and a frame of its own kind behind it", text + ownKind},
        {"a stereo frame behind it", test::silentFrames(test::kCdFrames, 1)},
    };
    for (const Edit& e : edits) {
        const test::Mpg123Decoded own = test::mpg123Decoded(e.note, true);
        ASSERT_FALSE(own.failed) << e.what;
        ASSERT_GT(own.samples, 16000u) << e.what;
        for (const Tail& t : tails) {
            SCOPED_TRACE(std::string(e.what) + ", " + t.what);
            const Bytes bytes = e.note + t.bytes;
            // mpg123 plays the note first from the whole file, as from its own bytes.
            const test::Mpg123Decoded all = test::mpg123Decoded(bytes, true);
            ASSERT_GE(all.pcm.size(), own.pcm.size());
            ASSERT_TRUE(std::equal(own.pcm.begin(), own.pcm.end(), all.pcm.begin()));

            const Played p = played(bytes, own.channels);
            EXPECT_EQ(p.length.fault, NoteFileFault::None) << describe(p.length);
            EXPECT_EQ(p.fromFile, NoteFileFault::None);
            EXPECT_EQ(p.length.samples, own.samples);
            EXPECT_EQ(p.length.sampleRate, 44100);
            ASSERT_TRUE(p.decoded) << p.why;
            EXPECT_EQ(p.samples.size() / 2, own.samples);
            EXPECT_TRUE(samePcm(p.samples, own.pcm));
        }
    }
}

// With the sync of the second or third frame from the end damaged, mpg123 hunts past that frame
// and plays the one or two after it without an error. Found only by hunting, and fewer than three
// in a row, they are to the check what the junk "frames" behind a note are: the note ends before
// the damaged frame.
TEST(NoteEnd, TheFramesAfterADamagedSyncAtTheEndDoNotPlay)
{
    const Bytes note = lameNote({.rate = 48000, .channels = 2, .samples = 2 * 48000});
    const std::vector<std::uint64_t> frames = test::mpg123FrameOffsets(note);
    for (const size_t fromEnd : {size_t(2), size_t(3)}) {
        SCOPED_TRACE(fromEnd);
        const auto at = static_cast<std::ptrdiff_t>(frames[frames.size() - fromEnd]);
        Bytes damaged = note;
        std::fill_n(damaged.begin() + at, 4, 0);
        const test::Mpg123Decoded kept = test::mpg123Decoded(Bytes(note.begin(), note.begin() + at), true);
        const test::Mpg123Decoded all = test::mpg123Decoded(damaged, true);
        EXPECT_FALSE(all.failed);
        EXPECT_EQ(all.samples, kept.samples + (fromEnd - 1) * 1152) << "mpg123 plays the frames after it";
        ASSERT_TRUE(std::equal(kept.pcm.begin(), kept.pcm.end(), all.pcm.begin()));

        const Played p = played(damaged, 2);
        EXPECT_EQ(p.length.fault, NoteFileFault::None) << describe(p.length);
        EXPECT_EQ(p.length.samples, kept.samples);
        ASSERT_TRUE(p.decoded) << p.why;
        EXPECT_TRUE(samePcm(p.samples, kept.pcm));
    }
}

} // namespace
} // namespace quorvel
