#pragma once

namespace quorvel::test {

// The bytes read() and pread() have given the calling thread so far, from any file (rchar in
// /proc/thread-self/io); 0 where the kernel does not tell.
unsigned long long bytesReadByThisThread();

} // namespace quorvel::test
