#pragma once
#include <string>
#include <utility>

namespace quorvel {

// The system's reason for an errno value, as the user is told it.
std::string errorText(int error);

// Closes the file descriptor it holds, unless it is handed on; a negative one (AT_FDCWD among
// them) is never closed.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    // Closes what it held and holds `fd`.
    void reset(int fd = -1);
    // Closes now and says whether the close succeeded (a failed close can lose written data).
    bool close();

private:
    int fd_;
};

} // namespace quorvel
