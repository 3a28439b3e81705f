#pragma once
#include <sys/resource.h>

#include <fstream>
#include <string>

namespace quorvel::test {

// Whether a thread of this process may make itself real-time: a real-time allowance, or the
// capability to set any scheduling (root usually has it; root in a container may not).
inline bool mayRunRealTime()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur >= 1)
        return true;
    constexpr int kSysNice = 23;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("CapEff:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> kSysNice) & 1;
    return false;
}

} // namespace quorvel::test
