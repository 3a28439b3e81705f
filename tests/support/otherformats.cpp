#include "support/otherformats.h"

namespace quorvel::test {

Bytes bigEndian(uint64_t value, int bytes)
{
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return out;
}

Bytes littleEndian(uint64_t value, int bytes)
{
    Bytes out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return out;
}

// One note held for 0x0FFFFFFF ticks of 16.8 s each (a quarter note a tick): about 140 years.
Bytes midiOfYears()
{
    const Bytes track{0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, // tempo: 16.8 s a quarter note
                      0x00, 0x90, 0x3C, 0x40,                   // note on
                      0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0x40, // the longest delta, note off
                      0x00, 0xFF, 0x2F, 0x00};
    return bytesOf("MThd") + bigEndian(6, 4) + bigEndian(0, 2) + bigEndian(1, 2) + bigEndian(1, 2) + bytesOf("MTrk")
           + bigEndian(track.size(), 4) + track;
}

// A FLAC stream header claiming 6,000 s of 44.1 kHz mono.
Bytes flacOfSilence()
{
    const uint64_t samples = 6000ull * 44100;
    // Sample rate (20 bits), channels - 1 (3), bits - 1 (5), total samples (36).
    const uint64_t packed = 44100ull << 44 | 0ull << 41 | 15ull << 36 | samples;
    return bytesOf("fLaC") + Bytes{0x80, 0, 0, 34} + bigEndian(4096, 2) + bigEndian(4096, 2) + Bytes(6, 0)
           + bigEndian(packed, 8) + Bytes(16, 0);
}

// An Ogg page opening a Vorbis stream of 3,600 s.
Bytes oggOfSilence()
{
    const Bytes id = Bytes{1} + bytesOf("vorbis") + littleEndian(0, 4) + Bytes{1} + littleEndian(44100, 4)
                     + Bytes(12, 0) + Bytes{0xB8, 1};
    return bytesOf("OggS") + Bytes{0, 2} + littleEndian(3600ull * 44100, 8) + littleEndian(1, 4) + littleEndian(0, 4)
           + littleEndian(0, 4) + Bytes{1, static_cast<unsigned char>(id.size())} + id;
}

// 8-bit mono PCM at 1 Hz: 100,000 samples are 28 hours.
Bytes wavAtOneHertz()
{
    const uint32_t samples = 100000;
    return bytesOf("RIFF") + littleEndian(36 + samples, 4) + bytesOf("WAVEfmt ") + littleEndian(16, 4)
           + littleEndian(1, 2) + littleEndian(1, 2) + littleEndian(1, 4) + littleEndian(1, 4) + littleEndian(1, 2)
           + littleEndian(8, 2) + bytesOf("data") + littleEndian(samples, 4) + Bytes(samples, 0x80);
}

Bytes aiffHeader()
{
    return bytesOf("FORM") + bigEndian(46, 4) + bytesOf("AIFFCOMM") + bigEndian(18, 4) + bigEndian(1, 2)
           + bigEndian(0xFFFFFFFF, 4) + bigEndian(8, 2) + Bytes{0x40, 0x0E, 0xAC, 0x44} + Bytes(6, 0) + bytesOf("SSND")
           + bigEndian(8, 4) + Bytes(8, 0);
}

Bytes vocHeader()
{
    return bytesOf("Creative Voice File\x1A") + littleEndian(26, 2) + littleEndian(0x010A, 2)
           + littleEndian(0x1129, 2) + Bytes{1} + littleEndian(1002, 3) + Bytes{0, 0} + Bytes(1000, 0x80) + Bytes{0};
}

} // namespace quorvel::test
