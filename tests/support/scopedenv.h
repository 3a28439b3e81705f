/*
 * Each constructor argument pair saves the variable's current value, or its absence, before
 * setting the new value. The destructor undoes the pairs in reverse order, restoring saved values
 * and unsetting variables that were absent.
 */
#pragma once
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> variables)
    {
        for (const auto& [name, value] : variables) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value, 1);
        }
    }
    ~ScopedEnv()
    {
        // Reverse order matters for a name listed twice: {A,1},{A,2} saves A's first value and
        // then "1", so undoing "1" first and then the first value leaves A as before.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    }
    // Not copyable, so each saved value is restored only once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace quorvel::test
