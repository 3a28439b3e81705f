#pragma once

namespace quorvel {

// Asks that the calling thread run before every thread that is not real-time, at the lowest
// real-time priority, so that a sound server's own real-time threads still come first. False,
// and the thread as it was, where the system refuses (an ordinary user without a real-time
// allowance). Children forked later start as ordinary processes.
bool runThisThreadRealTime();

// Whether a thread of this process with the Linux thread id `tid` runs real-time.
bool runsRealTime(int tid);

} // namespace quorvel
