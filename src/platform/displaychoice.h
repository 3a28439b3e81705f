#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// What decides the window system the program runs on.
struct DisplayEnvironment {
    std::optional<std::string> qpaPlatform;    // QT_QPA_PLATFORM
    bool platformArgument = false;             // -platform on the command line
    std::optional<std::string> display;        // DISPLAY
    std::optional<std::string> waylandDisplay; // WAYLAND_DISPLAY
    bool xAnswers = false;                     // an X server answers at DISPLAY
    bool waylandAnswers = false;               // a Wayland compositor answers at WAYLAND_DISPLAY
    bool waylandPlugin = false;                // Qt's Wayland platform plugin is installed
    // The connection that asked the X server, kept until Qt has its own: an X server whose last
    // client leaves resets, which Qt's connection would then wait for and which wipes the
    // settings a session put on its root window.
    std::shared_ptr<void> xProbe;
};

// The Qt platform to start on, or why none can be.
struct DisplayChoice {
    std::optional<std::string> platform; // none: Qt's own choice
    std::string failure;                 // not empty: no display can be reached, and why
};

// X wherever an X server answers, a Wayland desktop's Xwayland too: there the window is centred,
// dialogs are placed by the window and a close during a save's wait is seen, none of which a
// Wayland compositor lets a client do. Wayland itself only where no X server answers and Qt can
// reach it. A platform the user named is left to Qt.
DisplayChoice chooseDisplay(const DisplayEnvironment& env);

// The environment of this process, with the servers asked whether they answer (only where the
// choice depends on it).
DisplayEnvironment displayEnvironment(int argc, char** argv);

// `argv` with the chosen platform given to Qt as its -platform argument; the strings live in
// `storage`, which the result points into.
std::vector<char*> withPlatform(int argc, char** argv, const DisplayChoice& choice, std::vector<std::string>& storage);

} // namespace quorvel
