// What the audio thread does that it must not: allocations anywhere on it, and locks taken and
// system calls made inside its callback, where the program's own code runs. Counted by replacing
// the allocator and wrapping the lock functions in this test program alone, and by trapping the
// audio thread's system calls while it mixes (Linux's syscall user dispatch). The audio thread
// marks itself, and where each callback begins and ends, through the device's probe.
#include "audio/sdlaudio.h"
#include "audio/sounddevice.h"
#include "support/rig.h"
#include "support/sdlaudiocheck.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

// The sanitizers keep the C allocator to themselves; ThreadSanitizer also the locks and signals.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_OWN_C_ALLOCATOR 0
#else
#define QUORVEL_OWN_C_ALLOCATOR 1
#endif
#if defined(__SANITIZE_THREAD__)
#define QUORVEL_WATCH_MIXING 0
#else
#define QUORVEL_WATCH_MIXING 1
#endif

namespace {
thread_local bool onAudioThread = false;
std::atomic<long> audioAllocations{0};

void count()
{
    if (onAudioThread)
        audioAllocations.fetch_add(1, std::memory_order_relaxed);
}

template <class Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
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
// The forms that give null rather than throw, also ours: a sanitizer's own would hand a block its
// delete does not know to ours.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    count();
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    count();
    const auto a = static_cast<std::size_t>(align);
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& nothrow) noexcept
{
    return operator new(size, align, nothrow);
}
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
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { operator delete(p); }

#if QUORVEL_OWN_C_ALLOCATOR
// The C allocator too, which SDL and the C library use.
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

#if QUORVEL_WATCH_MIXING
namespace {
thread_local bool mixing = false; // inside the audio callback
std::atomic<long> mixingLocks{0};
} // namespace

// Every way to wait for a lock or a semaphore; std::mutex, std::shared_mutex and SDL's mutexes
// come down to these. Counted while mixing, and carried out as ever.
#define QUORVEL_LOCKS(X)                                                                          \
    X(pthread_mutex_lock, (pthread_mutex_t * m), (m))                                             \
    X(pthread_mutex_trylock, (pthread_mutex_t * m), (m))                                          \
    X(pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))                  \
    X(pthread_mutex_clocklock, (pthread_mutex_t * m, clockid_t c, const timespec* t), (m, c, t))  \
    X(pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))                                         \
    X(pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))                                         \
    X(pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))                                      \
    X(pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))                                      \
    X(pthread_spin_lock, (pthread_spinlock_t * l), (l))                                           \
    X(pthread_spin_trylock, (pthread_spinlock_t * l), (l))                                        \
    X(sem_wait, (sem_t * s), (s))                                                                 \
    X(sem_trywait, (sem_t * s), (s))                                                              \
    X(sem_timedwait, (sem_t * s, const timespec* t), (s, t))
extern "C" {
#define QUORVEL_COUNTED_LOCK(name, parameters, arguments)                                         \
    int name parameters                                                                           \
    {                                                                                             \
        if (mixing)                                                                               \
            mixingLocks.fetch_add(1, std::memory_order_relaxed);                                  \
        static const auto real = next<int(*) parameters>(#name);                                  \
        return real arguments;                                                                    \
    }
QUORVEL_LOCKS(QUORVEL_COUNTED_LOCK)
#undef QUORVEL_COUNTED_LOCK
}

namespace {
// The audio thread's system calls are trapped while the selector says so: it blocks them as each
// callback begins, and the first one trapped, or the callback's end, lets them through again.
thread_local volatile char selector = SYSCALL_DISPATCH_FILTER_ALLOW;
thread_local bool dispatching = false; // syscall user dispatch is on for this thread
std::atomic<bool> trapRefused{false};
std::atomic<long> mixingSyscalls{0};
std::array<std::atomic<long>, 8> syscallsSeen{};

// Notes the trapped call, then makes it and hands back its result as the kernel would have.
void onSyscall(int, siginfo_t* info, void* context)
{
    selector = SYSCALL_DISPATCH_FILTER_ALLOW; // also for the return from here
    const int saved = errno;
    const long number = info->si_syscall;
    // Reading the clock is no system call where the kernel's clock page serves it; the mixer
    // reads it once a buffer by design.
    if (number != SYS_clock_gettime) {
        const long n = mixingSyscalls.fetch_add(1, std::memory_order_relaxed);
        if (n < static_cast<long>(syscallsSeen.size()))
            syscallsSeen[static_cast<size_t>(n)].store(number, std::memory_order_relaxed);
    }
    greg_t* regs = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const long result = syscall(number, regs[REG_RDI], regs[REG_RSI], regs[REG_RDX], regs[REG_R10], regs[REG_R8], regs[REG_R9]);
    regs[REG_RAX] = result == -1 ? -errno : result;
    errno = saved;
}

void probe(bool begins, void*)
{
    onAudioThread = true;
    if (!begins) {
        mixing = false;
        selector = SYSCALL_DISPATCH_FILTER_ALLOW;
        return;
    }
    if (!dispatching && !trapRefused) {
        // An empty range: no code of this thread is let through by where it lies.
        if (prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_ON, 0, 0, &selector) == 0)
            dispatching = true;
        else
            trapRefused = true;
    }
    mixing = true;
    if (dispatching)
        selector = SYSCALL_DISPATCH_FILTER_BLOCK;
}
} // namespace
#else
namespace {
void probe(bool, void*)
{
    onAudioThread = true;
}
} // namespace
#endif

namespace quorvel::test {
namespace {

using MixerVoice = AudioBackend::MixerVoice;

std::string note(int string, int fret)
{
    return (builtProgramDir() / "notes_effects" / "clean" / (std::to_string(string) + "_" + std::to_string(fret) + ".mp3"))
        .string();
}

// A progression of many beats at the fastest tempo, with strums and clicks between: more voices
// than the mixer has, plays replacing the oldest, halts at once and ahead, fading out, and ticks
// placed ahead and late.
TEST(AudioThread, NeitherAllocatesNorLocksNorCallsTheSystemOverABusyProgression)
{
#if QUORVEL_WATCH_MIXING
    struct sigaction trap {};
    trap.sa_sigaction = &onSyscall;
    trap.sa_flags = SA_SIGINFO;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGSYS, &trap, &before), 0);
#endif
    SdlAudio audio;
    ASSERT_TRUE(audio.open());
    SoundDevice* device = audio.device();
    std::vector<std::unique_ptr<NotePlayer>> beats, strings;
    for (int b = 0; b < 60; ++b) {
        beats.push_back(audio.createPlayer("beat" + std::to_string(b), MixerVoice::Pooled));
        beats.back()->setLoadpath(note(1 + b % 6, b % 12));
    }
    for (int s = 1; s <= 6; ++s) {
        strings.push_back(audio.createPlayer("MediaPlayer" + std::to_string(s)));
        strings.back()->setLoadpath(note(s, 3));
    }
    audio.waitDecoded();
    // Waits for a few more buffers mixed.
    const auto mixAFewMore = [device] {
        const int64_t until = device->mixer().frames() + 4 * SdlAudio::kBufferFrames;
        test::eventually([device, until] { return device->mixer().frames() >= until; });
    };
    device->setProbe(&probe, nullptr);
    mixAFewMore(); // the audio thread has marked itself
    const long allocations = audioAllocations.load();
#if QUORVEL_WATCH_MIXING
    const long locks = mixingLocks.load();
    const long syscalls = mixingSyscalls.load();
#endif
    const int64_t from = device->mixer().frames();
    // The strings' ticks all of one chain, each beat a chain of its own.
    const TickTime strum = std::chrono::steady_clock::now() - std::chrono::milliseconds(200);
    for (int round = 0; round < 300; ++round) {
        const auto now = std::chrono::steady_clock::now();
        for (int k = 0; k < 6; ++k)
            beats[static_cast<size_t>((round * 6 + k) % 60)]->play(TickNote::startsChain(now));
        strings[static_cast<size_t>(round % 6)]->play(TickNote{now - std::chrono::milliseconds(200), strum}); // late
        if (round % 7 == 0)
            strings[static_cast<size_t>(round % 6)]->halt();
        // Halts at a press's moment ahead, and a click's note with its stop timer's halt.
        if (round % 5 == 0)
            strings[static_cast<size_t>((round + 1) % 6)]->halt(TickNote::startsChain(now + std::chrono::milliseconds(30)));
        if (round % 11 == 0)
            strings[0]->play();
        if (round % 13 == 0) {
            strings[1]->play(PressNote{now});
            strings[2]->halt(TickNote{now + std::chrono::milliseconds(150), now});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(audio.waitCarriedOut());
    mixAFewMore();
    device->setProbe(nullptr, nullptr);
    EXPECT_GT(device->mixer().frames() - from, 100 * SdlAudio::kBufferFrames) << "too few buffers mixed to tell";
    EXPECT_EQ(audioAllocations.load() - allocations, 0) << "allocator calls on the audio thread";
#if QUORVEL_WATCH_MIXING
    EXPECT_EQ(mixingLocks.load() - locks, 0) << "locks taken while mixing";
    const long trapped = mixingSyscalls.load() - syscalls;
    std::string numbers;
    for (long i = syscalls; i < std::min<long>(syscalls + trapped, static_cast<long>(syscallsSeen.size())); ++i)
        numbers += " " + std::to_string(syscallsSeen[static_cast<size_t>(i)].load());
    sigaction(SIGSYS, &before, nullptr);
    if (trapRefused)
        GTEST_SKIP() << "this kernel cannot trap one thread's system calls (syscall user dispatch)";
    EXPECT_EQ(trapped, 0) << "system calls while mixing, by number:" << numbers;
#endif
}

} // namespace
} // namespace quorvel::test
