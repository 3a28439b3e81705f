/*
 * Sets and queries Linux real-time scheduling: the setter asks for minimum-priority SCHED_RR with
 * reset-on-fork, and the query masks that flag before comparing.
 */
#include "audio/realtime.h"

#include <sched.h>

namespace quorvel {

bool runThisThreadRealTime()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

bool runsRealTime(int tid)
{
    const int policy = sched_getscheduler(tid);
    if (policy < 0)
        return false;
    const int base = policy & ~SCHED_RESET_ON_FORK;
    return base == SCHED_RR || base == SCHED_FIFO;
}

} // namespace quorvel
