/*
 * Owns a file descriptor and closes it on reset or destruction, and turns errno values into text.
 */
#include "platform/descriptor.h"

#include <unistd.h>

#include <cstring>

namespace quorvel {

std::string errorText(int error)
{
    return std::strerror(error);
}

void Descriptor::reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

bool Descriptor::close()
{
    return ::close(release()) == 0;
}

} // namespace quorvel
