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

// Only http and https addresses are handed on, never through a command line. The variables named
// in `ownVariables`, which the program set for itself, are kept from the browser: the address then
// goes to the desktop's `opener` (its own xdg-open unless a test names another) started with the
// environment less those, where Qt would hand it the program's whole environment.
class DesktopShellOpener : public ShellOpener {
public:
    explicit DesktopShellOpener(std::vector<std::string> ownVariables = {}, std::string opener = "xdg-open");
    int open(const std::string& address) override;

private:
    const std::vector<std::string> ownVariables_;
    const std::string opener_;
};

} // namespace quorvel
