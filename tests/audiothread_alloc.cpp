// Allocations made on the audio thread, counted by replacing the allocator of this test program
// alone. The audio thread marks itself from the tap it calls after every buffer.
#include "audio/sdlaudio.h"
#include "audio/sounddevice.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {
thread_local bool onAudioThread = false;
std::atomic<long> audioAllocations{0};

void count()
{
    if (onAudioThread)
        audioAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

void* operator new(std::size_t size)
{
    count();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t align)
{
    count();
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept
{
    if (p)
        count();
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }

#ifndef QUORVEL_SANITIZE
// The C allocator too, which SDL and the C library use: the sanitizers keep it to themselves.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
void* malloc(std::size_t size)
{
    count();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    count();
    return __libc_realloc(p, size);
}
void free(void* p)
{
    if (p)
        count();
    __libc_free(p);
}
void* memalign(std::size_t align, std::size_t size)
{
    count();
    return __libc_memalign(align, size);
}
void* aligned_alloc(std::size_t align, std::size_t size) { return memalign(align, size); }
int posix_memalign(void** out, std::size_t align, std::size_t size)
{
    *out = memalign(align, size);
    return *out ? 0 : ENOMEM;
}
}
#endif

namespace quorvel::test {
namespace {

using Channel = AudioBackend::Channel;

std::string note(int string, int fret)
{
    return (builtProgramDir() / "notes_effects" / "clean" / (std::to_string(string) + "_" + std::to_string(fret) + ".mp3"))
        .string();
}

// A progression of many beats at the fastest tempo, with strums and clicks between: more voices
// than the mixer has, plays replacing the oldest, halts, and ticks placed ahead and late.
TEST(AudioThread, AllocatesAndFreesNothingOverABusyProgression)
{
    SdlAudio audio;
    ASSERT_TRUE(audio.open());
    SoundDevice* device = audio.device();
    device->setTap([](const int16_t*, int, void*) { onAudioThread = true; }, nullptr);
    std::vector<std::unique_ptr<NotePlayer>> beats, strings;
    for (int b = 0; b < 60; ++b) {
        beats.push_back(audio.createPlayer("beat" + std::to_string(b), Channel::Pooled));
        beats.back()->setLoadpath(note(1 + b % 6, b % 12));
    }
    for (int s = 1; s <= 6; ++s) {
        strings.push_back(audio.createPlayer("MediaPlayer" + std::to_string(s)));
        strings.back()->setLoadpath(note(s, 3));
    }
    audio.waitDecoded();
    // Until the audio thread has marked itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device->mixer().frames() < 4 * SdlAudio::kBufferFrames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const long before = audioAllocations.load();
    for (int round = 0; round < 300; ++round) {
        const auto now = std::chrono::steady_clock::now();
        for (int k = 0; k < 6; ++k)
            beats[static_cast<size_t>((round * 6 + k) % 60)]->play(now);
        strings[static_cast<size_t>(round % 6)]->play(now - std::chrono::milliseconds(200)); // late
        if (round % 7 == 0)
            strings[static_cast<size_t>(round % 6)]->halt();
        if (round % 11 == 0)
            strings[0]->play();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(audio.waitCarriedOut());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(audioAllocations.load() - before, 0) << "allocator calls on the audio thread";
    device->setTap(nullptr, nullptr);
}

} // namespace
} // namespace quorvel::test
