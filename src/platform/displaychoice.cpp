/*
 * Picks the Qt platform before the application exists and builds the argv that names it.
 * displayEnvironment reads QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and any -platform argument.
 * Only when the user named no platform does it ask the X server, and only when X does not answer
 * does it try the Wayland socket and look for Qt's Wayland plugin. chooseDisplay turns the result
 * into xcb, wayland, Qt's own choice or a failure message. withPlatform appends the choice to a
 * copy of argv.
 */
#include "platform/displaychoice.h"

#include <QLibraryInfo>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvel {

namespace {

std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so DISPLAY= with no value is treated as no DISPLAY.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// The connection to the X server at `display`, or null where none answers.
std::shared_ptr<void> xServerAnswering(const std::string& display)
{
    // xcb_connect returns a connection even on failure, so the error check decides; the shared_ptr
    // disconnects it when its last copy goes, at once when null is returned.
    std::shared_ptr<xcb_connection_t> connection(xcb_connect(display.c_str(), nullptr), xcb_disconnect);
    return connection && xcb_connection_has_error(connection.get()) == 0 ? connection : nullptr;
}

// A compositor's socket: WAYLAND_DISPLAY itself where it is a path, else in XDG_RUNTIME_DIR.
bool compositorAnswers(const std::string& name)
{
    std::filesystem::path socketPath = name;
    // A relative name such as wayland-0 with XDG_RUNTIME_DIR=/run/user/1000 becomes
    // /run/user/1000/wayland-0.
    if (socketPath.is_relative()) {
        const std::optional<std::string> runtime = variable("XDG_RUNTIME_DIR");
        if (!runtime)
            return false;
        socketPath = std::filesystem::path(*runtime) / name;
    }
    sockaddr_un address{};
    // sun_path must keep room for a terminating zero, so a path of its full size or longer is
    // refused rather than cut short.
    if (socketPath.native().size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only the connect is tried; nothing is sent, and the socket is closed at once.
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

bool waylandPluginInstalled()
{
    // Qt's own plugin folder is searched first, then each colon-separated entry of QT_PLUGIN_PATH.
    std::vector<std::filesystem::path> folders{QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()};
    if (const std::optional<std::string> extra = variable("QT_PLUGIN_PATH")) {
        std::string_view rest = *extra;
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            folders.emplace_back(std::string(rest.substr(0, colon)));
            // "a::b" yields a, an empty entry and b; a trailing colon adds no entry, since the
            // remainder is then empty.
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // With an error code, exists reports false instead of throwing for a folder it cannot read.
    std::error_code ec;
    for (const std::filesystem::path& folder : folders)
        for (const char* plugin : {"libqwayland-generic.so", "libqwayland-egl.so"})
            if (std::filesystem::exists(folder / "platforms" / plugin, ec))
                return true;
    return false;
}

} // namespace

DisplayChoice chooseDisplay(const DisplayEnvironment& env)
{
    // A platform the user named wins: an empty choice leaves argv as it is and the choice to Qt.
    if (env.qpaPlatform || env.platformArgument)
        return {};
    // X is taken first whenever its server answers, even where WAYLAND_DISPLAY is also set.
    if (env.display && env.xAnswers)
        return {.platform = "xcb", .failure = {}};
    if (env.waylandDisplay && env.waylandAnswers && env.waylandPlugin)
        return {.platform = "wayland", .failure = {}};
    // DISPLAY=:0 with no server and WAYLAND_DISPLAY unset gives "no window can be opened: no X
    // server answers at DISPLAY=:0, and WAYLAND_DISPLAY is not set".
    std::string why = "no window can be opened: ";
    if (env.display)
        why += "no X server answers at DISPLAY=" + *env.display;
    else
        why += "DISPLAY is not set";
    if (env.waylandDisplay && env.waylandAnswers)
        why += ", and Qt's Wayland platform plugin is not installed (Debian package qt6-wayland)";
    else if (env.waylandDisplay)
        why += ", and no Wayland compositor answers at WAYLAND_DISPLAY=" + *env.waylandDisplay;
    else if (env.display)
        why += ", and WAYLAND_DISPLAY is not set";
    else
        why += " and neither is WAYLAND_DISPLAY";
    return {.platform = std::nullopt, .failure = why};
}

DisplayEnvironment displayEnvironment(int argc, char** argv)
{
    DisplayEnvironment env;
    env.qpaPlatform = variable("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            env.platformArgument = true;
    env.display = variable("DISPLAY");
    env.waylandDisplay = variable("WAYLAND_DISPLAY");
    // With a named platform no server is asked, so xAnswers and the Wayland fields stay false.
    if (env.qpaPlatform || env.platformArgument)
        return env;
    if (env.display)
        env.xProbe = xServerAnswering(*env.display);
    env.xAnswers = env.xProbe != nullptr;
    // Wayland is asked only when X fails, the same order chooseDisplay tries them in; otherwise
    // its fields stay false.
    if (!env.xAnswers && env.waylandDisplay) {
        env.waylandAnswers = compositorAnswers(*env.waylandDisplay);
        env.waylandPlugin = waylandPluginInstalled();
    }
    return env;
}

std::vector<char*> withPlatform(int argc, char** argv, const DisplayChoice& choice, std::vector<std::string>& storage)
{
    // The result points into storage, so storage must not change or go away while Qt uses the
    // result.
    storage.assign(argv, argv + argc);
    if (choice.platform) {
        storage.emplace_back("-platform");
        storage.push_back(*choice.platform);
    }
    std::vector<char*> out;
    for (std::string& s : storage)
        out.push_back(s.data());
    // The list ends in a null pointer, as argv does.
    out.push_back(nullptr);
    return out;
}

} // namespace quorvel
