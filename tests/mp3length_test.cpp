#include "audio/notedecoder.h"
#include "audio/notefilecheck.h"
#include "support/mp3frames.h"
#include "support/mpg123frames.h"
#include "support/otherformats.h"
#include "support/rig.h"

#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::aiffHeader;
using test::Bytes;
using test::bytesOf;
using test::flacOfSilence;
using test::kCdFrames;
using test::kCdFrameSamples;
using test::kCdFramesInBound;
using test::kLowestFrames;
using test::kLowestFrameSamples;
using test::kLowestFramesInBound;
using test::midiOfYears;
using test::oggOfSilence;
using test::silentFrames;
using test::vocHeader;
using test::wavAtOneHertz;
using test::operator+;

struct WalkCase {
    const char* what;
    Bytes bytes;
    NoteFileFault fault;
    uint64_t samples; // counted, when the walk got to the end
    int sampleRate;
};

std::vector<WalkCase> walkCases()
{
    const auto mpeg2 = test::Mp3Format{2, 8, 1, false, 192};      // 64 kbit/s, 24 kHz: 192 bytes
    const auto mpeg1At48k = test::Mp3Format{3, 14, 1, false, 960}; // 320 kbit/s, 48 kHz: 960 bytes
    const auto freeFormat = test::Mp3Format{3, 0, 0, false, 400};
    const auto layer2 = test::Mp3Format{3, 9, 0, false, 417, 2};
    const auto layer1 = test::Mp3Format{3, 9, 0, false, 139, 3};
    const auto mpeg1At32k = test::Mp3Format{3, 9, 2, false, 576};
    const Bytes ten = silentFrames(kCdFrames, 10);
    const Bytes tag = test::id3v2Tag("a note");
    Bytes v24WithFooter = test::id3v2Tag("a note");
    v24WithFooter[3] = 4;
    v24WithFooter[5] = 0x10;
    v24WithFooter = v24WithFooter + bytesOf("3DI") + Bytes(v24WithFooter.begin() + 3, v24WithFooter.begin() + 10);
    Bytes apeClaimingMore = test::apeTag();
    apeClaimingMore[apeClaimingMore.size() - 20] = 0x7F; // the footer's size, low byte
    apeClaimingMore[apeClaimingMore.size() - 18] = 0x7F;
    // An item whose value is frames, which a decoder that does not skip the tag would play.
    const Bytes apeHidingFrames = test::apeTag(silentFrames(kLowestFrames, 5));
    Bytes tagClaimingMore = tag;
    tagClaimingMore[7] = 0x7F;
    const Bytes truncated(ten.begin(), ten.end() - 100);
    const uint64_t tenFrames = 10 * kCdFrameSamples;
    // A whole MPEG-2.5 frame header hidden in a tag behind frames of its kind: mpg123 plays the
    // one in an APE tag's header.
    const Bytes lowTen = silentFrames(kLowestFrames, 10);
    const auto hidingAFrame = [](Bytes tag, size_t at) {
        const Bytes header = silentFrames(kLowestFrames, 1);
        std::copy(header.begin(), header.begin() + 4, tag.begin() + static_cast<std::ptrdiff_t>(at));
        return tag;
    };
    const Bytes apeTag = test::apeTag(Bytes(100, 'a'));

    return {
        // What plays.
        {"bare frames", ten, NoteFileFault::None, tenFrames, 44100},
        {"padded frames", silentFrames(kCdFrames, 9, 3), NoteFileFault::None, 9 * kCdFrameSamples, 44100},
        {"one frame", silentFrames(kCdFrames, 1), NoteFileFault::None, kCdFrameSamples, 44100},
        {"MPEG-2", silentFrames(mpeg2, 7, 2), NoteFileFault::None, 7 * 576, 24000},
        {"MPEG-2.5", silentFrames(kLowestFrames, 5), NoteFileFault::None, 5 * kLowestFrameSamples, 8000},
        {"48 kHz at 320 kbit/s", silentFrames(mpeg1At48k, 3), NoteFileFault::None, 3 * 1152, 48000},
        {"ID3v2 tag", tag + ten, NoteFileFault::None, tenFrames, 44100},
        {"two ID3v2 tags", tag + tag + ten, NoteFileFault::None, tenFrames, 44100},
        {"ID3v2.4 tag with a footer", v24WithFooter + ten, NoteFileFault::None, tenFrames, 44100},
        {"zeros after the tag", tag + Bytes(300, 0) + ten, NoteFileFault::None, tenFrames, 44100},
        {"ID3v1 tag", ten + test::id3v1Tag(), NoteFileFault::None, tenFrames, 44100},
        {"APE tag", ten + test::apeTag(), NoteFileFault::None, tenFrames, 44100},
        {"every tag", tag + ten + test::apeTag() + test::id3v1Tag(), NoteFileFault::None, tenFrames, 44100},
        {"last frame cut short counts whole", truncated, NoteFileFault::None, tenFrames, 44100},
        {"30 s and less", silentFrames(kCdFrames, kCdFramesInBound), NoteFileFault::None,
         kCdFramesInBound * kCdFrameSamples, 44100},
        {"30 s and less at 8 kHz", silentFrames(kLowestFrames, kLowestFramesInBound), NoteFileFault::None,
         kLowestFramesInBound * kLowestFrameSamples, 8000},
        // What mpg123 reads otherwise than the standard: it hunts through frame data or tags and
        // finds frames there.
        {"a stereo frame, then mono ones", test::framesHidingAChain(40, true), NoteFileFault::LengthUnknown, 0, 48000},
        {"ID3v2.3 tag flagging a footer it lacks", test::id3v2FooterTag(3, false) + test::framesHidingAChain(40, false),
         NoteFileFault::LengthUnknown, 0, 8000},
        {"ID3v2.2 tag flagging a footer it lacks", test::id3v2FooterTag(2, false) + test::framesHidingAChain(40, false),
         NoteFileFault::LengthUnknown, 0, 8000},
        {"ID3v2.3 tag with a footer", test::id3v2FooterTag(3, true) + ten, NoteFileFault::None, tenFrames, 44100},
        {"ID3v2.2 tag with a footer", test::id3v2FooterTag(2, true) + ten, NoteFileFault::None, tenFrames, 44100},
        {"a frame in the APE tag's header", lowTen + hidingAFrame(apeTag, 24), NoteFileFault::LengthUnknown, 0, 8000},
        {"a frame in the APE tag's footer", lowTen + hidingAFrame(apeTag, apeTag.size() - 8), NoteFileFault::LengthUnknown,
         0, 8000},
        {"a frame in the ID3v1 tag", lowTen + hidingAFrame(test::id3v1Tag(), 3), NoteFileFault::LengthUnknown, 0, 8000},
        {"one frame, then a tag", silentFrames(kCdFrames, 1) + test::id3v1Tag(), NoteFileFault::LengthUnknown, 0, 44100},
        {"a mono frame among stereo ones", silentFrames(kCdFrames, 3) + silentFrames(test::Mp3Format{3, 9, 0, true, 417}, 1) + ten,
         NoteFileFault::LengthUnknown, 0, 44100},
        {"two frames, the second cut short", Bytes(ten.begin(), ten.begin() + 600), NoteFileFault::None, 2 * kCdFrameSamples, 44100},
        // Too long.
        {"a frame over 30 s", silentFrames(kCdFrames, kCdFramesInBound + 1), NoteFileFault::TooLong, 0, 44100},
        {"a frame over 30 s at 8 kHz", silentFrames(kLowestFrames, kLowestFramesInBound + 1), NoteFileFault::TooLong,
         0, 8000},
        {"an hour at 8 kbit/s", silentFrames(kLowestFrames, 50000), NoteFileFault::TooLong, 0, 8000},
        // A length that cannot be told.
        {"junk between frames", ten + bytesOf("junk") + ten, NoteFileFault::LengthUnknown, 0, 44100},
        {"zeros between frames", ten + Bytes(4, 0) + ten, NoteFileFault::LengthUnknown, 0, 44100},
        {"a byte missing from a frame", Bytes(ten.begin(), ten.begin() + 416) + ten, NoteFileFault::LengthUnknown, 0,
         44100},
        {"junk after the frames", ten + bytesOf("trailing"), NoteFileFault::LengthUnknown, 0, 44100},
        {"junk after the ID3v1 tag", ten + test::id3v1Tag() + bytesOf("x"), NoteFileFault::LengthUnknown, 0, 44100},
        {"another sample rate", ten + silentFrames(mpeg1At32k, 2), NoteFileFault::LengthUnknown, 0, 44100},
        {"another version", ten + silentFrames(mpeg2, 2), NoteFileFault::LengthUnknown, 0, 44100},
        {"a Layer II frame", ten + silentFrames(layer2, 1), NoteFileFault::LengthUnknown, 0, 44100},
        {"free format", silentFrames(freeFormat, 3), NoteFileFault::LengthUnknown, 0, 44100},
        {"APE tag longer than the file", ten + apeClaimingMore, NoteFileFault::LengthUnknown, 0, 44100},
        {"frames in an APE tag", ten + apeHidingFrames, NoteFileFault::LengthUnknown, 0, 44100},
        // No MP3.
        {"Layer II", silentFrames(layer2, 3), NoteFileFault::NotMp3, 0, 0},
        {"Layer I", silentFrames(layer1, 3), NoteFileFault::NotMp3, 0, 0},
        {"MIDI", midiOfYears(), NoteFileFault::NotMp3, 0, 0},
        {"FLAC", flacOfSilence(), NoteFileFault::NotMp3, 0, 0},
        {"Ogg", oggOfSilence(), NoteFileFault::NotMp3, 0, 0},
        {"WAV", wavAtOneHertz(), NoteFileFault::NotMp3, 0, 0},
        {"AIFF", aiffHeader(), NoteFileFault::NotMp3, 0, 0},
        {"VOC", vocHeader(), NoteFileFault::NotMp3, 0, 0},
        {"text", bytesOf("not a sound\n"), NoteFileFault::NotMp3, 0, 0},
        {"a tag and nothing", tag, NoteFileFault::NotMp3, 0, 0},
        {"a tag, then Ogg", tag + oggOfSilence(), NoteFileFault::NotMp3, 0, 0},
        {"a tag longer than the file", tagClaimingMore + ten, NoteFileFault::NotMp3, 0, 0},
        {"zeros before the frames, no tag", Bytes(4, 0) + ten, NoteFileFault::NotMp3, 0, 0},
        {"junk before the frames", bytesOf("junk") + ten, NoteFileFault::NotMp3, 0, 0},
        {"nothing", Bytes{}, NoteFileFault::NotMp3, 0, 0},
    };
}

// Each case is walked in memory, as the players do, and from its file header by header, as the set
// check does: both come to the same.
TEST(Mp3Length, CountsEveryFramesSamplesFromTheHeadersAndRefusesWhatItCannotCount)
{
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "note.mp3";
    for (const WalkCase& c : walkCases()) {
        SCOPED_TRACE(c.what);
        const Mp3Length length = measureMp3(c.bytes);
        EXPECT_EQ(length.fault, c.fault) << describe(length.fault);
        EXPECT_EQ(length.sampleRate, c.sampleRate);
        if (c.fault == NoteFileFault::None) {
            EXPECT_EQ(length.samples, c.samples);
        }
        test::writeBytes(file, c.bytes);
        EXPECT_EQ(checkNoteFile(file), c.bytes.empty() ? NoteFileFault::Empty : c.fault);
    }
}

// The notes that once decoded for twenty minutes behind a check that counted 30 s (the issue's
// two files, byte for byte): mpg123 loses the real frames' sync and plays a chain hidden in them.
std::vector<std::pair<const char*, Bytes>> hiddenChainNotes()
{
    return {{"a stereo frame, then mono ones", test::framesHidingAChain(1250, true)},
            {"an ID3v2.3 tag flagging a footer it lacks",
             test::id3v2FooterTag(3, false) + test::framesHidingAChain(1250, false)}};
}

// Whatever the walk lets through, mpg123's own parse finds no more samples in it, and no other rate.
TEST(Mp3Length, CountsNoLessThanMpg123ReadsInAnyNoteItPasses)
{
    auto cases = walkCases();
    for (auto& [what, bytes] : hiddenChainNotes())
        cases.push_back({what, bytes, NoteFileFault::LengthUnknown, 0, 0});
    cases.push_back({"a generated note", test::readBytes(test::builtProgramDir() / "notes_effects" / "clean" / "6_0.mp3"),
                     NoteFileFault::None, 0, 0});
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Mp3Length length = measureMp3(c.bytes);
        if (length.fault != NoteFileFault::None)
            continue;
        const test::Mpg123Frames read = test::mpg123Frames(c.bytes);
        EXPECT_LE(read.samples, length.samples) << read.frames << " frames";
        EXPECT_LE(read.rates, std::set<long>{length.sampleRate});
    }
    for (auto& [what, bytes] : hiddenChainNotes()) {
        SCOPED_TRACE(what);
        EXPECT_GT(test::mpg123Frames(bytes).samples, 1000u * 8000) << "the fixture hides over 1,000 s";
    }
}

struct CapCase {
    const char* what;
    Bytes bytes;
    Mp3Length counted;
    bool decodes;
};

// The cap holds whatever the count: a note counted short is refused, never decoded longer.
TEST(NoteDecoder, DecodesNoMoreThanItsFramesWereCountedToHold)
{
    const Bytes note = test::readBytes(test::builtProgramDir() / "notes_effects" / "clean" / "1_0.mp3");
    const Mp3Length real = measureMp3(note);
    ASSERT_EQ(real.fault, NoteFileFault::None);
    // LAME's info frame, delay and padding decode to nothing: up to three frames less than counted.
    const Mp3Length shortBy4 = {NoteFileFault::None, real.samples - 4 * kCdFrameSamples, 44100, 1152};
    const Mp3Length otherRate = {NoteFileFault::None, real.samples, 48000, 1152};
    // What the check counted in the hidden-chain notes before it knew mpg123's rules: 30 s at 48 kHz.
    const Mp3Length oldCount = {NoteFileFault::None, 1250 * kCdFrameSamples, 48000, 1152};
    const Bytes ten = silentFrames(kCdFrames, 10);
    const std::vector<CapCase> cases{
        {"a note as counted", note, real, true},
        {"a note counted four frames short", note, shortBy4, false},
        {"a note counted at another rate", note, otherRate, false},
        {"ten frames counted as nine", ten, {NoteFileFault::None, 9 * kCdFrameSamples, 44100, 1152}, true},
        {"ten frames counted as eight", ten, {NoteFileFault::None, 8 * kCdFrameSamples, 44100, 1152}, false},
        {"a stereo frame, then mono ones", hiddenChainNotes()[0].second, oldCount, false},
        {"an ID3v2.3 tag flagging a footer it lacks", hiddenChainNotes()[1].second, oldCount, false},
    };
    const MixFormat mono{AUDIO_S16SYS, 1, 44100};
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Uint8> samples(6, 0); // silence in front stays as it is
        std::string why;
        EXPECT_EQ(decodeCountedNote(c.bytes, c.counted, mono, samples, why), c.decodes) << why;
        if (!c.decodes) {
            EXPECT_EQ(samples, std::vector<Uint8>(6, 0));
            EXPECT_FALSE(why.empty());
            continue;
        }
        const uint64_t decoded = (samples.size() - 6) / 2;
        EXPECT_LE(decoded * uint64_t(c.counted.sampleRate), (c.counted.samples + 1152) * 44100u + 44100u);
    }
}

TEST(NoteDecoder, RefusesTheNotesThatOnceDecodedForTwentyMinutes)
{
    for (auto& [what, bytes] : hiddenChainNotes()) {
        SCOPED_TRACE(what);
        EXPECT_EQ(measureMp3(bytes).fault, NoteFileFault::LengthUnknown);
        std::vector<Uint8> samples;
        std::string why;
        EXPECT_FALSE(decodeNote(bytes, MixFormat{}, samples, why));
        EXPECT_EQ(why, describe(NoteFileFault::LengthUnknown));
        EXPECT_TRUE(samples.empty()) << samples.size() << " bytes";
    }
}

} // namespace
} // namespace quorvel
