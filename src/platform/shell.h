#pragma once
#include <string>
#include <vector>

namespace quorvel {

// Opens a web address in the default browser. Result codes: above 32 success, 31 no application
// for the address, any other value a failure.
class ShellOpener {
public:
    static constexpr int kOpened = 42;
    static constexpr int kNoAssociation = 31;
    static constexpr int kNotFound = 2;

    virtual ~ShellOpener() = default;
    virtual int open(const std::string& address) = 0;
};

// Only http and https addresses are handed on, never through a command line.
class DesktopShellOpener : public ShellOpener {
public:
    int open(const std::string& address) override;
};

class FakeShellOpener : public ShellOpener {
public:
    int open(const std::string& address) override
    {
        opened.push_back(address);
        return result;
    }
    int result = kOpened;
    std::vector<std::string> opened;
};

} // namespace quorvel
