/*
 * Reads the calling thread's rchar from /proc/thread-self/io; 0 when the file or key is absent.
 */
#include "support/threadio.h"

#include <fstream>
#include <string>

namespace quorvel::test {

unsigned long long bytesReadByThisThread()
{
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    unsigned long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

} // namespace quorvel::test
