#pragma once
#include "platform/shell.h"

#include <string>
#include <vector>

namespace quorvel {

// A browser that opens nothing: it keeps every address it was given and answers `result`.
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
