#include "audio/mp3length.h"
#include "audio/notedecoder.h"
#include "support/lamenotes.h"
#include "support/mp3frames.h"
#include "support/mpg123frames.h"
#include "support/otherformats.h"
#include "support/rig.h"
#include "support/threadio.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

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
using test::lameNote;
using test::littleEndian;
using test::midiOfYears;
using test::oggOfSilence;
using test::randomBytes;
using test::silentFrames;
using test::vocHeader;
using test::wavAtOneHertz;
using test::operator+;

struct WalkCase {
    const char* what;
    Bytes bytes;
    NoteFileFault fault;
    uint64_t samples; // what mpg123 plays of the note's frames, when the note passes
    int sampleRate;   // when the note passes or is too long
    // What mpg123 makes of the whole file past that: the samples it decodes beyond the note (of
    // "frames" it finds in junk, or that an Info frame's count leaves out), and whether it then
    // ends with an error (junk it gives up hunting through).
    uint64_t beyond = 0;
    bool givesUp = false;
};

// Frames made by hand, and what mpg123 makes of them.
std::vector<WalkCase> frameCases()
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
    const Bytes apeHidingFrames = test::apeTag(silentFrames(kLowestFrames, 5));
    Bytes tagClaimingMore = tag;
    tagClaimingMore[7] = 0x7F;
    const uint64_t tenFrames = 10 * kCdFrameSamples;
    // A whole MPEG-2.5 frame header hidden in a tag behind frames of its kind.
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
        {"MPEG-2", silentFrames(mpeg2, 7, 2), NoteFileFault::None, 7 * 576, 24000},
        {"MPEG-2.5", silentFrames(kLowestFrames, 5), NoteFileFault::None, 5 * kLowestFrameSamples, 8000},
        {"48 kHz at 320 kbit/s", silentFrames(mpeg1At48k, 3), NoteFileFault::None, 3 * 1152, 48000},
        {"ID3v2 tag", tag + ten, NoteFileFault::None, tenFrames, 44100},
        {"two ID3v2 tags", tag + tag + ten, NoteFileFault::None, tenFrames, 44100},
        {"ID3v2.4 tag with a footer", v24WithFooter + ten, NoteFileFault::None, tenFrames, 44100},
        {"ID3v2.3 tag with a footer", test::id3v2FooterTag(3, true) + ten, NoteFileFault::None, tenFrames, 44100},
        {"ID3v2.2 tag with a footer", test::id3v2FooterTag(2, true) + ten, NoteFileFault::None, tenFrames, 44100},
        {"zeros after the tag", tag + Bytes(300, 0) + ten, NoteFileFault::None, tenFrames, 44100},
        {"zeros before the frames, no tag", Bytes(4, 0) + ten, NoteFileFault::None, tenFrames, 44100},
        {"junk before the frames", bytesOf("junk") + ten, NoteFileFault::None, tenFrames, 44100},
        {"ID3v1 tag", ten + test::id3v1Tag(), NoteFileFault::None, tenFrames, 44100},
        {"APE tag", ten + test::apeTag(), NoteFileFault::None, tenFrames, 44100},
        {"every tag", tag + ten + test::apeTag() + test::id3v1Tag(), NoteFileFault::None, tenFrames, 44100},
        {"junk after the frames", ten + bytesOf("trailing"), NoteFileFault::None, tenFrames, 44100},
        {"junk after the ID3v1 tag", ten + test::id3v1Tag() + bytesOf("x"), NoteFileFault::None, tenFrames, 44100},
        {"APE tag longer than the file", ten + apeClaimingMore, NoteFileFault::None, tenFrames, 44100},
        {"frames of another kind in an APE tag", ten + apeHidingFrames, NoteFileFault::None, tenFrames, 44100},
        {"a Layer II frame last", ten + silentFrames(layer2, 1), NoteFileFault::None, tenFrames, 44100},
        // Fewer than three frames of another kind that end the file are no part of the note:
        // mpg123 plays them on at their own rate.
        {"two frames at another sample rate last", ten + silentFrames(mpeg1At32k, 2), NoteFileFault::None, tenFrames,
         44100, 2 * 1152},
        {"two frames of another version last", ten + silentFrames(mpeg2, 2), NoteFileFault::None, tenFrames, 44100,
         2 * 576},
        {"a last frame cut short plays nothing", Bytes(ten.begin(), ten.end() - 100), NoteFileFault::None,
         9 * kCdFrameSamples, 44100},
        {"two frames, the second cut short", Bytes(ten.begin(), ten.begin() + 600), NoteFileFault::None,
         kCdFrameSamples, 44100},
        // mpg123 hunts through what lies between frames and plays on.
        {"junk between frames", ten + bytesOf("junk") + ten, NoteFileFault::None, 2 * tenFrames, 44100},
        {"zeros between frames", ten + Bytes(4, 0) + ten, NoteFileFault::None, 2 * tenFrames, 44100},
        {"a byte missing from a frame", Bytes(ten.begin(), ten.begin() + 416) + ten, NoteFileFault::None, tenFrames,
         44100},
        // It plays a frame header it finds in a tag when a frame of the note's kind follows; a lone
        // one behind the note's frames is the tag's bytes, not the note.
        {"a frame in the APE tag's header", lowTen + hidingAFrame(apeTag, 24), NoteFileFault::None,
         10 * kLowestFrameSamples, 8000, kLowestFrameSamples},
        {"a frame in the APE tag's footer", lowTen + hidingAFrame(apeTag, apeTag.size() - 8), NoteFileFault::None,
         10 * kLowestFrameSamples, 8000},
        {"a frame in the ID3v1 tag", lowTen + hidingAFrame(test::id3v1Tag(), 3), NoteFileFault::None,
         10 * kLowestFrameSamples, 8000},
        {"30 s and less", silentFrames(kCdFrames, kCdFramesInBound), NoteFileFault::None,
         kCdFramesInBound * kCdFrameSamples, 44100},
        {"30 s and less at 8 kHz", silentFrames(kLowestFrames, kLowestFramesInBound), NoteFileFault::None,
         kLowestFramesInBound * kLowestFrameSamples, 8000},
        // Too long, also where mpg123 loses the frames' sync and plays a chain hidden in them.
        {"a frame over 30 s", silentFrames(kCdFrames, kCdFramesInBound + 1), NoteFileFault::TooLong,
         (kCdFramesInBound + 1) * kCdFrameSamples, 44100},
        {"a frame over 30 s at 8 kHz", silentFrames(kLowestFrames, kLowestFramesInBound + 1), NoteFileFault::TooLong,
         (kLowestFramesInBound + 1) * kLowestFrameSamples, 8000},
        {"an hour at 8 kbit/s", silentFrames(kLowestFrames, 50000), NoteFileFault::TooLong, 50000 * kLowestFrameSamples,
         8000},
        {"a stereo frame, then mono ones", test::framesHidingAChain(40, true), NoteFileFault::TooLong, 299520, 8000},
        {"ID3v2.3 tag flagging a footer it lacks", test::id3v2FooterTag(3, false) + test::framesHidingAChain(40, false),
         NoteFileFault::TooLong, 299520, 8000},
        {"ID3v2.2 tag flagging a footer it lacks", test::id3v2FooterTag(2, false) + test::framesHidingAChain(40, false),
         NoteFileFault::TooLong, 299520, 8000},
        // Damaged: mpg123 reads no frame, or frames of more than one kind.
        {"one frame", silentFrames(kCdFrames, 1), NoteFileFault::Damaged, 0, 0},
        {"one frame, then a tag", silentFrames(kCdFrames, 1) + test::id3v1Tag(), NoteFileFault::Damaged, 0, 0},
        {"a mono frame among stereo ones",
         silentFrames(kCdFrames, 3) + silentFrames(test::Mp3Format{3, 9, 0, true, 417}, 1) + ten,
         NoteFileFault::Damaged, 0, 0},
        {"another sample rate", ten + silentFrames(mpeg1At32k, 3), NoteFileFault::Damaged, 0, 0},
        {"another version", ten + silentFrames(mpeg2, 3), NoteFileFault::Damaged, 0, 0},
        {"two frames at another sample rate, then the note's", ten + silentFrames(mpeg1At32k, 2) + silentFrames(kCdFrames, 1),
         NoteFileFault::Damaged, 0, 0},
        {"a Layer II frame among them", ten + silentFrames(layer2, 2) + ten, NoteFileFault::Damaged, 0, 0},
        // No MP3.
        {"free format", silentFrames(freeFormat, 3), NoteFileFault::NotMp3, 0, 0},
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
        {"nothing", Bytes{}, NoteFileFault::NotMp3, 0, 0},
    };
}

// An MP3 in a WAV file, as ffmpeg writes one.
Bytes riffHolding(const Bytes& mp3)
{
    const Bytes format = littleEndian(0x55, 2) + littleEndian(1, 2) + littleEndian(44100, 4) + littleEndian(8000, 4)
                         + littleEndian(1, 2) + littleEndian(0, 2) + littleEndian(12, 2) + littleEndian(1, 2)
                         + littleEndian(2, 4) + littleEndian(417, 2) + littleEndian(1, 2) + littleEndian(1393, 2);
    const Bytes chunks = bytesOf("WAVEfmt ") + littleEndian(format.size(), 4) + format + bytesOf("data")
                         + littleEndian(mp3.size(), 4) + mp3;
    return bytesOf("RIFF") + littleEndian(chunks.size(), 4) + chunks;
}

// A Lyrics3 v2 tag: its fields (the lyrics, `lyrics` bytes of lines of text), their size in six
// digits and its end mark.
Bytes lyrics3v2(size_t lyrics = 11)
{
    const std::string line = "hello there\n";
    Bytes text(lyrics);
    for (size_t i = 0; i < lyrics; ++i)
        text[i] = static_cast<unsigned char>(line[i % line.size()]);
    char field[9];
    std::snprintf(field, sizeof field, "LYR%05zu", lyrics);
    const Bytes fields = bytesOf("LYRICSBEGIN") + bytesOf("IND0000210") + bytesOf(field) + text;
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", fields.size());
    return fields + bytesOf(size) + bytesOf("LYRICS200");
}

// Notes LAME writes, as the lame tool and ffmpeg do by default, and edited as taggers and
// downloads leave them: mpg123 plays each exactly as the clean note (and ffmpeg does too).
std::vector<WalkCase> lameCases()
{
    const uint64_t twoSeconds = 2 * 44100;
    const Bytes clean = lameNote({.samples = twoSeconds});
    const Bytes noise = randomBytes(500, 26);
    // A cover picture's bytes, with frame syncs in them.
    Bytes cover;
    for (int i = 0; i < 40; ++i)
        cover = cover + Bytes{0xFF, 0xE3, 0x12, 0x34, 0xFF, 0xFB, 0x90, 0x64};
    const auto plays = [&](const char* what, const Bytes& bytes) {
        return WalkCase{what, bytes, NoteFileFault::None, twoSeconds, 44100};
    };
    const Bytes lone = Bytes{0xFF, 0xFB, 0x90, 0x64} + Bytes(413, 0);
    const Bytes emptyTag = bytesOf("ID3") + Bytes{3, 0, 0, 0, 0, 0, 0};
    const auto trailing = [&](const char* what, const Bytes& junk, uint64_t beyond = 0) {
        return WalkCase{what, clean + junk, NoteFileFault::None, twoSeconds, 44100, beyond, true};
    };
    Bytes text;
    while (text.size() < 5000)
        text = text + bytesOf("Downloaded from somewhere; all rights reserved.\n");
    const Bytes highBitTag = bytesOf("ID3") + Bytes{3, 0, 0, 0, 0, 0, 0x90};
    const Bytes versionFiveTag = bytesOf("ID3") + Bytes{5, 0, 0, 0, 0, 0, 20} + Bytes(20, 'v');
    return {
        plays("a clean note", clean),
        plays("a trailing newline", clean + bytesOf("\n")),
        plays("a trailing zero byte", clean + Bytes(1, 0)),
        plays("16 trailing zeros", clean + Bytes(16, 0)),
        plays("1,000 trailing zeros", clean + Bytes(1000, 0)),
        plays("trailing text", clean + bytesOf("downloaded from somewhere\n")),
        plays("trailing random bytes", clean + noise),
        plays("a Lyrics3v2 tag before ID3v1", clean + lyrics3v2() + test::id3v1Tag()),
        plays("a TAG+ extended tag", clean + bytesOf("TAG+") + Bytes(223, 'x') + test::id3v1Tag()),
        plays("ID3v1 written twice", clean + test::id3v1Tag() + test::id3v1Tag()),
        plays("an APE tag whose cover holds FF Ex", clean + test::apeTag(cover, true) + test::id3v1Tag()),
        plays("an ID3v1 title with FF E9", clean + test::id3v1Tag(Bytes{0xFF, 0xE9, 't', 0xE9})),
        plays("ID3v2, APE and ID3v1 tags", test::id3v2Tag("E2", 1000) + clean + test::apeTag() + test::id3v1Tag()),
        plays("an APE tag with a 30 KB cover", clean + test::apeTag(Bytes(30000, 0xFF), true) + test::id3v1Tag()),
        plays("junk before the note", bytesOf("junk") + clean),
        // 30 s with an Info frame: the encoder's delay and padding do not count.
        {"30.000 s at 44.1 kHz", lameNote({.samples = 30 * 44100}), NoteFileFault::None, 30 * 44100, 44100},
        {"30.000 s at 48 kHz, stereo", lameNote({.rate = 48000, .channels = 2, .samples = 30 * 48000}),
         NoteFileFault::None, 30 * 48000, 48000},
        // (LAME writes no Info frame into 8 kHz mono's 72-byte frames.)
        {"30.000 s at 8 kHz, stereo", lameNote({.rate = 8000, .channels = 2, .samples = 30 * 8000}),
         NoteFileFault::None, 30 * 8000, 8000},
        // Without one, they do: every frame's samples play.
        {"30.02 s without an Info frame", lameNote({.samples = 30 * 44100 + 882, .infoFrame = false}),
         NoteFileFault::TooLong, 1325952, 44100},
        // mpg123 plays nothing of these.
        {"a lone frame", lone, NoteFileFault::Damaged, 0, 0},
        {"a lone frame cut to 304 bytes", Bytes(lone.begin(), lone.begin() + 304), NoteFileFault::Damaged, 0, 0},
        {"an ID3v2.3 tag, 131,072 zero bytes, then a note", emptyTag + Bytes(131072, 0) + clean,
         NoteFileFault::Damaged, 0, 0},
        // Over 1 KB of bytes that are no frames: mpg123 plays the note, gives up hunting, and ends
        // with an error.
        trailing("1,100 trailing zeros", Bytes(1100, 0)),
        trailing("5,000 trailing zeros", Bytes(5000, 0)),
        trailing("64 KB of trailing zeros", Bytes(65536, 0)),
        trailing("5,000 bytes of trailing text", text),
        trailing("8 KB of trailing random bytes", randomBytes(8192, 0)),
        trailing("a Lyrics3v2 tag of 5 KB of lyrics before ID3v1", lyrics3v2(5000) + test::id3v1Tag()),
        // Junk mpg123 finds a Layer II "frame" in before it gives up: the frame is the junk's.
        trailing("8 KB of trailing random bytes holding a frame", randomBytes(8192, 5), 1152),
        // ID3v2 tags whose size mpg123 cannot read (a high bit set, as some taggers write it) are
        // junk to it, which it hunts through; one of a version it does not know it skips.
        plays("an ID3v2 tag sized 00 00 00 90, no body", highBitTag + clean),
        plays("an ID3v2 tag sized 00 00 00 90 and 144 bytes", highBitTag + Bytes(144, 0) + clean),
        plays("an ID3v2.5 tag", versionFiveTag + clean),
        plays("an ID3v2 tag sized 00 00 00 90 and 5,000 bytes of text", highBitTag + Bytes(5000, 't') + clean),
        {"an ID3v2 tag sized 00 00 00 90 and 131,072 bytes of text", highBitTag + Bytes(131072, 't') + clean,
         NoteFileFault::NotMp3, 0, 0},
        // Frames follow the junk: the note is damaged inside, and mpg123 would play half of it.
        {"5,000 zeros inside the note", clean + Bytes(5000, 0) + clean, NoteFileFault::Damaged, 0, 0},
        {"8 KB of random bytes, then frames at 48 kHz", clean + randomBytes(8192, 5) + lameNote({.rate = 48000}),
         NoteFileFault::Damaged, 0, 0},
        {"a note of no samples", lameNote({.samples = 0}), NoteFileFault::Damaged, 0, 0},
        {"an MP3 in a RIFF file", riffHolding(clean), NoteFileFault::NotMp3, 0, 0},
    };
}

const std::vector<WalkCase>& allCases()
{
    static const std::vector<WalkCase> cases = [] {
        std::vector<WalkCase> all = frameCases();
        const std::vector<WalkCase> lame = lameCases();
        all.insert(all.end(), lame.begin(), lame.end());
        return all;
    }();
    return cases;
}

// Each case is measured in memory, as the players do, and from its file, as the set check does.
TEST(Mp3Length, CountsWhatMpg123PlaysAndRefusesTheRest)
{
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "note.mp3";
    for (const WalkCase& c : allCases()) {
        SCOPED_TRACE(c.what);
        const Mp3Length length = measureMp3(c.bytes);
        EXPECT_EQ(length.fault, c.fault) << describe(length);
        if (c.fault == NoteFileFault::None || c.fault == NoteFileFault::TooLong) {
            EXPECT_EQ(length.samples, c.samples);
            EXPECT_EQ(length.sampleRate, c.sampleRate);
        }
        EXPECT_EQ(length.why.empty(), c.fault != NoteFileFault::Damaged) << length.why;
        test::writeBytes(file, c.bytes);
        EXPECT_EQ(checkNoteFile(file), c.bytes.empty() ? NoteFileFault::Empty : c.fault);
    }
}

// The count is mpg123's own, as a player decoding the whole file from its first byte with
// mpg123's defaults gets it from the note's frames; past them, mpg123 decodes only what the case
// says, and ends with an error only where the case says it gives up.
TEST(Mp3Length, CountsWhatMpg123DecodesOfTheNotesFramesFromTheFirstByte)
{
    for (const WalkCase& c : allCases()) {
        if (c.fault != NoteFileFault::None && c.fault != NoteFileFault::TooLong)
            continue;
        SCOPED_TRACE(c.what);
        const test::Mpg123Decoded decoded = test::mpg123Decoded(c.bytes);
        EXPECT_EQ(decoded.failed, c.givesUp);
        EXPECT_EQ(decoded.samples, c.samples + c.beyond);
        EXPECT_TRUE(decoded.rates.contains(c.sampleRate));
        if (c.beyond == 0) {
            EXPECT_EQ(decoded.rates, std::set<long>{c.sampleRate});
        }
    }
}

// A note that plays, decoded at its own rate and channels, is the samples mpg123 itself decodes
// first from the file, sample for sample, and no more.
TEST(NoteDecoder, PlaysTheSamplesMpg123DecodesFromTheNotesFrames)
{
    for (const WalkCase& c : allCases()) {
        if (c.fault != NoteFileFault::None)
            continue;
        SCOPED_TRACE(c.what);
        const test::Mpg123Decoded own = test::mpg123Decoded(c.bytes, true);
        std::vector<Uint8> samples;
        std::string why;
        ASSERT_TRUE(decodeNote(c.bytes, {AUDIO_S16SYS, own.channels, c.sampleRate}, samples, why)) << why;
        const size_t count = c.samples * static_cast<size_t>(own.channels);
        ASSERT_EQ(samples.size(), count * sizeof(int16_t));
        ASSERT_GE(own.pcm.size(), count);
        EXPECT_EQ(std::memcmp(samples.data(), own.pcm.data(), samples.size()), 0);
    }
}

// What the check passes decodes to exactly what it counted; what it refuses, the decoder refuses
// for the same reason, so that the set's message and the player's report agree.
TEST(NoteDecoder, DecodesExactlyWhatTheCheckPassesAndRefusesTheRestAlike)
{
    for (const WalkCase& c : allCases()) {
        SCOPED_TRACE(c.what);
        const Mp3Length length = measureMp3(c.bytes);
        std::vector<Uint8> samples;
        std::string why;
        const MixFormat mono{AUDIO_S16SYS, 1, std::max(length.sampleRate, 8000)};
        const bool decoded = decodeNote(c.bytes, mono, samples, why);
        EXPECT_EQ(decoded, length.fault == NoteFileFault::None) << why;
        if (decoded)
            EXPECT_EQ(samples.size() / 2, length.samples);
        else
            EXPECT_EQ(why, describe(length));
    }
}

// A damaged note is reported with what mpg123 said, or what it met.
TEST(Mp3Length, SaysWhatMakesANoteDamaged)
{
    const std::vector<std::pair<Bytes, std::string>> cases{
        {Bytes{0xFF, 0xFB, 0x90, 0x64} + Bytes(413, 0), "no frame that mpg123 can read"},
        {bytesOf("ID3") + Bytes{3, 0, 0, 0, 0, 0, 0} + Bytes(131072, 0) + silentFrames(kCdFrames, 10),
         "mpg123: Failed to find valid MPEG data within limit on resync"},
        {silentFrames(kCdFrames, 10) + silentFrames(kLowestFrames, 10),
         "frames of another sample rate or channel count among its frames"},
        {silentFrames(kCdFrames, 10) + Bytes(5000, 0) + silentFrames(kCdFrames, 10),
         "frames after bytes that mpg123 gives up hunting through"},
        {lameNote({.samples = 0}), "no sound in it"},
        {silentFrames(kCdFrames, 10) + silentFrames(test::Mp3Format{3, 9, 0, false, 417, 2}, 10) + silentFrames(kCdFrames, 2),
         "a Layer 2 frame among its frames"},
    };
    for (const auto& [bytes, why] : cases) {
        const Mp3Length length = measureMp3(bytes);
        EXPECT_EQ(length.fault, NoteFileFault::Damaged);
        EXPECT_EQ(describe(length), "a damaged MP3 (" + why + ")");
    }
}

// Notes damaged at random, as a download, a disk or a tagger may leave them (bytes changed, cut
// out, put in, the end cut off, junk or another note put behind, an Info frame's counts, a
// frame's sync or a bit of its header changed): whatever the check says of each, the decoder
// does the same, and a note that plays is the samples mpg123 itself decodes first from the file,
// sample for sample.
TEST(NoteDecoder, AgreesWithTheCheckAndWithMpg123OnNotesDamagedAtRandom)
{
    const std::vector<Bytes> notes{lameNote({.samples = 44100}), lameNote({.rate = 48000, .channels = 2, .samples = 24000}),
                                   lameNote({.samples = 17000}), lameNote({.rate = 22050, .samples = 22050, .infoFrame = false})};
    const std::vector<Bytes> behind{Bytes(2000, 0), Bytes(500, 't') + silentFrames({3, 14, 1, false, 960}, 1),
                                    silentFrames(kCdFrames, 1), silentFrames({3, 5, 0, true, 208}, 2), notes[0]};
    std::mt19937 random(26);
    const auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const auto maybe = [&](uint32_t n) { return below(2) == 0 ? std::optional<uint32_t>() : std::optional(uint32_t(below(n))); };
    int passed = 0;
    for (int i = 0; i < 400; ++i) {
        const size_t note = below(notes.size());
        Bytes bytes = notes[note];
        const auto at = static_cast<std::ptrdiff_t>(below(bytes.size()));
        const std::vector<std::uint64_t> frames = test::mpg123FrameOffsets(bytes);
        switch (i % 9) {
        case 0:
            for (size_t n = 1 + below(20); n > 0; --n)
                bytes[below(bytes.size())] = static_cast<unsigned char>(random());
            break;
        case 1:
            bytes.erase(bytes.begin() + at, bytes.begin() + std::min<std::ptrdiff_t>(at + 1 + below(600), bytes.size()));
            break;
        case 2:
            bytes.insert(bytes.begin() + at, 1 + below(600), static_cast<unsigned char>(random()));
            break;
        case 3:
            bytes.resize(static_cast<size_t>(at));
            break;
        case 4: // junk behind the note, over mpg123's 1 KB as often as not
            bytes = bytes + randomBytes(1 + below(2500), static_cast<unsigned>(random()));
            break;
        case 5:
            if (note + 1 < notes.size())
                bytes = test::infoEdited(bytes, {maybe(below(2) == 0 ? 100 : 0xFFFFFFFF), maybe(4096), maybe(4096)});
            break;
        case 6:
            bytes = bytes + behind[below(behind.size())];
            break;
        case 7:
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(frames[below(frames.size())]), 4, 0);
            break;
        case 8: // one bit of a frame's header: its version, layer, rate or size read otherwise
            bytes[frames[below(frames.size())] + 1 + below(3)] ^= static_cast<unsigned char>(1u << below(8));
            break;
        }
        SCOPED_TRACE(i);
        const Mp3Length length = measureMp3(bytes);
        const test::Mpg123Decoded own = test::mpg123Decoded(bytes, true);
        std::vector<Uint8> samples;
        std::string why;
        const bool decoded =
            decodeNote(bytes, {AUDIO_S16SYS, std::max(own.channels, 1), std::max(length.sampleRate, 8000)}, samples, why);
        ASSERT_EQ(decoded, length.fault == NoteFileFault::None) << why;
        if (!decoded) {
            ASSERT_EQ(why, describe(length));
            continue;
        }
        ASSERT_EQ(samples.size() / 2 / static_cast<size_t>(own.channels), length.samples);
        ASSERT_LE(samples.size() / 2, own.pcm.size());
        ASSERT_EQ(std::memcmp(samples.data(), own.pcm.data(), samples.size()), 0);
        ++passed;
    }
    EXPECT_GT(passed, 150) << "most of them still play";
}

// A note that plays exactly what mpg123 itself decodes first from the whole file, in the note's
// own format, sample for sample; none when the note is refused.
void expectPlaysWhatMpg123Plays(const Bytes& bytes, const test::Mpg123Decoded& own)
{
    const Mp3Length length = measureMp3(bytes);
    ASSERT_EQ(length.fault, NoteFileFault::None) << describe(length);
    EXPECT_EQ(length.samples, own.pcm.size() / static_cast<size_t>(own.channels)) << "counted other than mpg123 decodes";
    std::vector<Uint8> samples;
    std::string why;
    ASSERT_TRUE(decodeNote(bytes, {AUDIO_S16SYS, own.channels, length.sampleRate}, samples, why)) << why;
    ASSERT_EQ(samples.size(), own.pcm.size() * sizeof(int16_t));
    EXPECT_EQ(std::memcmp(samples.data(), own.pcm.data(), samples.size()), 0);
}

// A set note whose third-last frame's header has one bit of its version cleared (FB becomes EB):
// mpg123 reads that frame as 11,025 Hz, hunts on past it and plays the last frames at the note's
// rate again. Those last frames are found by hunting, none in a row with the odd frame: the odd
// one is junk behind the note, which plays what mpg123 plays of it up to there, two frames fewer
// at its rate than mpg123 plays in all.
TEST(Mp3Length, ANoteWithOneDamagedHeaderNearItsEndPlaysWhatMpg123PlaysUpToIt)
{
    for (const char* file : {"5_1.mp3", "2_3.mp3", "1_0.mp3"}) {
        SCOPED_TRACE(file);
        Bytes bytes = test::readBytes(test::builtProgramDir() / "notes_effects" / "clean" / file);
        const std::vector<std::uint64_t> frames = test::mpg123FrameOffsets(bytes);
        ASSERT_GT(frames.size(), 3u);
        bytes[frames[frames.size() - 3] + 1] &= 0xEF;
        const test::Mpg123Decoded own = test::mpg123Decoded(bytes, true);
        ASSERT_EQ(own.rates, (std::set<long>{11025, 44100})) << "the fixture no longer damages the frame's version";
        ASSERT_NO_FATAL_FAILURE(expectPlaysWhatMpg123Plays(bytes, own));
        EXPECT_LE(own.samplesAt.at(44100) - measureMp3(bytes).samples, 2 * kCdFrameSamples);
    }
}

// Notes a fuzzer left, which mpg123 plays in part: each plays what mpg123 decodes first.
TEST(Mp3Length, DamagedNotesPlayWhatMpg123DecodesOfThem)
{
    // A lone header that claims more bytes than there are before two short frames, and junk
    // mpg123 gives up on: cut where the frames end, mpg123 would find no whole frame in the note's
    // bytes and guess its length from their size, and the decoder found no sound in them. In the
    // whole file mpg123 takes that header for junk and plays the two frames.
    const auto hex = [](const std::string& digits) {
        Bytes b;
        for (size_t i = 0; i + 1 < digits.size(); i += 2)
            b.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        return b;
    };
    const auto shortFrame = [&](const std::string& start) {
        Bytes frame = hex(start);
        frame.resize(104, 0xaa);
        return frame;
    };
    const Bytes loneHeader = hex("fffb90c4") + shortFrame("fffb10c4f280c3d8291e87e0c1686784a29184a10d")
                             + shortFrame("fffb10c4e480c27c1d11078924282381a194f48804") + Bytes(1100, 0);
    ASSERT_EQ(loneHeader.size(), 1312u);
    // A note whose first frame is followed by 361 bytes that are no frames, its other frames in a
    // row after them: mpg123 hunts through them and plays all of its frames.
    const Bytes note = lameNote({.samples = 18479});
    const std::vector<std::uint64_t> frames = test::mpg123FrameOffsets(note);
    const auto huntedTo = [&](const Bytes& junk) {
        return Bytes(note.begin(), note.begin() + static_cast<std::ptrdiff_t>(frames[1])) + junk
               + Bytes(note.begin() + static_cast<std::ptrdiff_t>(frames[2]), note.end());
    };
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"a lone header before two short frames", loneHeader},
        {"361 zeros after the first frame", huntedTo(Bytes(361, 0))},
        {"361 random bytes after the first frame", huntedTo(randomBytes(361, 4))},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const test::Mpg123Decoded own = test::mpg123Decoded(bytes, true);
        ASSERT_GT(own.samples, kCdFrameSamples) << "mpg123 plays too little of the fixture to tell";
        EXPECT_EQ(own.samples, own.pcm.size() / static_cast<size_t>(own.channels)) << "mpg123 plays another format too";
        ASSERT_NO_FATAL_FAILURE(expectPlaysWhatMpg123Plays(bytes, own));
    }
}

// The same hunt past a frame of another kind in the bytes after the first frame (here a Layer II
// header): mpg123 plays the first frame, that frame in its own format, and the note's frames in a
// row after it. The note is refused, and says why; it never plays its first frame alone.
TEST(Mp3Length, AHuntPastAFrameOfAnotherKindAmongTheNotesFramesRefusesTheNote)
{
    const Bytes note = lameNote({.samples = 18479});
    const std::vector<std::uint64_t> frames = test::mpg123FrameOffsets(note);
    Bytes junk(361, 0);
    const Bytes layer2 = silentFrames(test::Mp3Format{3, 9, 0, false, 417, 2}, 1);
    std::copy_n(layer2.begin(), 4, junk.begin() + 100);
    const Bytes bytes = Bytes(note.begin(), note.begin() + static_cast<std::ptrdiff_t>(frames[1])) + junk
                        + Bytes(note.begin() + static_cast<std::ptrdiff_t>(frames[2]), note.end());
    const test::Mpg123Decoded own = test::mpg123Decoded(bytes, true);
    ASSERT_GT(own.samples, 10 * kCdFrameSamples) << "mpg123 no longer plays the note's frames after the hunt";
    const Mp3Length length = measureMp3(bytes);
    EXPECT_EQ(describe(length), "a damaged MP3 (a Layer 2 frame among its frames)");
    std::vector<Uint8> samples;
    std::string why;
    EXPECT_FALSE(decodeNote(bytes, {AUDIO_S16SYS, 1, 44100}, samples, why));
    EXPECT_EQ(why, describe(length));
}

struct CapCase {
    const char* what;
    Bytes bytes;
    Mp3Length counted;
    bool decodes;
};

// The cap holds whatever the count: a note counted short stops at the count, and one counted at
// another rate is refused, never decoded longer.
TEST(NoteDecoder, DecodesNoMoreThanTheCheckCounted)
{
    const Bytes note = test::readBytes(test::builtProgramDir() / "notes_effects" / "clean" / "1_0.mp3");
    const Mp3Length real = measureMp3(note);
    ASSERT_EQ(real.fault, NoteFileFault::None);
    const Bytes tag = test::id3v2Tag("E4", 100);
    const Mp3Length tagged = measureMp3(tag + note);
    ASSERT_EQ(tagged.start, tag.size());
    const auto counted = [](uint64_t samples, int rate) {
        Mp3Length length;
        length.samples = samples;
        length.sampleRate = rate;
        return length;
    };
    // What the check counted in the hidden-chain notes before it knew mpg123's rules: 30 s at 48 kHz.
    const Mp3Length oldCount = counted(1250 * kCdFrameSamples, 48000);
    const Bytes ten = silentFrames(kCdFrames, 10);
    const std::vector<CapCase> cases{
        {"a note as counted", note, real, true},
        {"a note counted one sample short", note, counted(real.samples - 1, 44100), true},
        {"a note counted at another rate", note, counted(real.samples, 48000), false},
        {"a note read from past its tag", tag + note, tagged, true},
        {"ten frames counted as ten", ten, counted(10 * kCdFrameSamples, 44100), true},
        {"ten frames counted as nine", ten, counted(9 * kCdFrameSamples, 44100), true},
        {"a stereo frame, then mono ones", test::framesHidingAChain(1250, true), oldCount, false},
    };
    const MixFormat mono{AUDIO_S16SYS, 1, 44100};
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Uint8> samples(6, 0); // what the samples held before stays as it was
        std::string why;
        EXPECT_EQ(decodeCountedNote(c.bytes, c.counted, mono, samples, why), c.decodes) << why;
        if (!c.decodes) {
            EXPECT_EQ(samples, std::vector<Uint8>(6, 0));
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ((samples.size() - 6) / 2, c.counted.samples);
    }
}

// The notes that once decoded for twenty minutes behind a check that counted 30 s (the files of
// an earlier report, byte for byte): mpg123 loses the real frames' sync and plays a chain hidden
// in them. The check now counts that chain.
TEST(NoteDecoder, RefusesTheNotesThatOnceDecodedForTwentyMinutes)
{
    const std::vector<std::pair<const char*, Bytes>> notes{
        {"a stereo frame, then mono ones", test::framesHidingAChain(1250, true)},
        {"an ID3v2.3 tag flagging a footer it lacks",
         test::id3v2FooterTag(3, false) + test::framesHidingAChain(1250, false)}};
    for (const auto& [what, bytes] : notes) {
        SCOPED_TRACE(what);
        const Mp3Length length = measureMp3(bytes);
        EXPECT_EQ(length.fault, NoteFileFault::TooLong);
        EXPECT_GT(length.samples, 1000u * 8000) << "the fixture hides over 1,000 s";
        std::vector<Uint8> samples;
        std::string why;
        EXPECT_FALSE(decodeNote(bytes, MixFormat{}, samples, why));
        EXPECT_EQ(why, describe(NoteFileFault::TooLong));
        EXPECT_TRUE(samples.empty()) << samples.size() << " bytes";
    }
}

// A note source that counts what is asked of it.
class CountingSource : public NoteSource {
public:
    explicit CountingSource(const Bytes& bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t at, std::span<unsigned char> into) override
    {
        ++reads;
        bytesRead += into.size();
        return bytes_.read(at, into);
    }
    size_t reads = 0;
    std::uint64_t bytesRead = 0;

private:
    BytesSource bytes_;
};

// A note whose source fails to read from some byte on, as a file cut short while it is checked:
// wherever that is, the note is unreadable, not damaged or short.
TEST(Mp3Length, ANoteThatCannotBeReadToItsEndIsUnreadable)
{
    const Bytes note = test::id3v2Tag("E2", 100) + lameNote({.samples = 44100}) + test::id3v1Tag();
    class FailingSource : public NoteSource {
    public:
        FailingSource(const Bytes& bytes, std::uint64_t from) : bytes_(bytes), from_(from) {}
        std::uint64_t size() const override { return bytes_.size(); }
        bool read(std::uint64_t at, std::span<unsigned char> into) override
        {
            return at + into.size() <= from_ && bytes_.read(at, into);
        }

    private:
        BytesSource bytes_;
        std::uint64_t from_;
    };
    for (const std::uint64_t from : {std::uint64_t(0), std::uint64_t(5), std::uint64_t(200), std::uint64_t(note.size() / 2),
                                     std::uint64_t(note.size() - 100), std::uint64_t(note.size() - 1)}) {
        SCOPED_TRACE(from);
        FailingSource source(note, from);
        EXPECT_EQ(measureMp3(source).fault, NoteFileFault::Unreadable);
    }
}

// A note behind which lie nearly 8 MB of junk that mpg123 gives up on: telling whether frames follow
// it reads the junk once, as it walks the note's frames, and plays the note.
TEST(Mp3Length, ChecksANoteBeforeMegabytesOfJunkReadingThemAboutOnce)
{
    const Bytes note = lameNote({.samples = 44100});
    for (const auto& [what, junk] : {std::pair{"zeros", Bytes(kNoteFileLimit - note.size(), 0)},
                                     std::pair{"random bytes", randomBytes(kNoteFileLimit - note.size(), 8)}}) {
        SCOPED_TRACE(what);
        const Bytes bytes = note + junk;
        CountingSource source(bytes);
        const Mp3Length length = measureMp3(source);
        EXPECT_EQ(length.fault, NoteFileFault::None) << describe(length);
        EXPECT_EQ(length.samples, 44100u);
        EXPECT_LT(source.bytesRead, bytes.size() + bytes.size() / 8);
        EXPECT_LT(source.reads, bytes.size() / 4096) << "blocks of a few KB at least";
    }
}

// A note file as big as one may be, of empty ID3v2 tags one after another and then a note: mpg123
// would take ten bytes at a time. The check reads it about once, in blocks.
TEST(Mp3Length, ChecksANoteOfChainedTagsReadingItAboutOnce)
{
    const Bytes bytes = test::behindEmptyTags(lameNote({.samples = 44100}));
    ASSERT_GT(bytes.size() / 10, 830000u);

    CountingSource source(bytes);
    const Mp3Length length = measureMp3(source);
    EXPECT_EQ(length.fault, NoteFileFault::None) << describe(length);
    EXPECT_EQ(length.samples, 44100u);
    EXPECT_LT(source.reads, bytes.size() / 4096) << "blocks of a few KB at least";
    EXPECT_LT(source.bytesRead, bytes.size() + bytes.size() / 8) << "about once";

    // And from its file, as the set check reads it.
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "note.mp3";
    test::writeBytes(file, bytes);
    const unsigned long long before = test::bytesReadByThisThread();
    EXPECT_EQ(checkNoteFile(file), NoteFileFault::None);
    if (before > 0) {
        const unsigned long long read = test::bytesReadByThisThread() - before;
        EXPECT_LT(read, bytes.size() + bytes.size() / 8);
    }
}

} // namespace
} // namespace quorvel
