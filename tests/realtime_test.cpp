#include "audio/realtime.h"
#include "support/realtimeallowance.h"
#include "support/windowprocess.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace quorvel::test {
namespace {

// Runs `check` in a forked child; true when it held there.
template <class Check> bool inAChild(Check check)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(check() ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where the system allows it the thread runs real-time, and a process it forks starts ordinary.
// Where it refuses (no allowance, no capability) the thread stays as it was and says so.
TEST(RealTime, AThreadRunsRealTimeWhereAllowedAndStaysAsItWasWhereRefused)
{
    std::thread([] {
        const bool allowed = mayRunRealTime();
        EXPECT_EQ(runThisThreadRealTime(), allowed);
        EXPECT_EQ(runsRealTime(gettid()), allowed);
        if (allowed) {
            EXPECT_TRUE(inAChild([] { return !runsRealTime(getpid()); })) << "a forked child kept real-time";
        }
    }).join();
    EXPECT_FALSE(runsRealTime(gettid())) << "only the thread that asked";

    const bool refused = inAChild([] {
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_RTPRIO, &none) != 0 || (geteuid() == 0 && !becomeNobody()))
            return false;
        return !runThisThreadRealTime() && !runsRealTime(gettid());
    });
    EXPECT_TRUE(refused);
}

} // namespace
} // namespace quorvel::test
