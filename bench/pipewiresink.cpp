/*
 * Runs two private PipeWire servers under a directory of their own. One is a core with a dummy
 * driver and a null audio sink at one fixed rate; the other serves the PulseAudio protocol on its
 * own socket. The constructor checks the tools, writes every configuration, then starts the core
 * and then the pulse server, waiting on each until its socket accepts a connection; any failure
 * leaves its reason in `why_`. With no session manager present, a linker thread polls `pw-dump`
 * and wires each audio stream's channel ports to the sink. Clients find the servers through
 * `clientEnv`, and the destructor stops the linker before it ends the servers.
 */
#include "pipewiresink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include <csignal>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvel::bench {

namespace fs = std::filesystem;

namespace {

// What both servers load: PipeWire's own modules and plugins, nothing that reaches a device, a
// desktop service or D-Bus. Real-time where the system allows it, as on a desktop.
constexpr const char* kCommon = R"(
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
)";
// With `ifexists nofail`, a system that lacks the real-time module, or denies its rights, still
// starts the server without it.
constexpr const char* kRealTime = R"(    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
)";

// Every stream shows its channels as ports of their own, which a session manager would ask of it.
constexpr const char* kStreamPorts =
    "stream.properties = { adapter.auto-port-config = { mode = dsp monitor = false position = preserve } }\n";

// A fresh socket is made for each try and always closed, so only the outcome of `connect` is kept:
// true once a server listens at the path.
bool accepts(const fs::path& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

PipeWireSink::PipeWireSink(const fs::path& dir) : dir_(dir)
{
    // Every tool is checked before anything is written; on the first one missing, no server starts
    // and `linker_` is never launched, so the destructor has nothing to join.
    for (const char* tool : {"pipewire", "pw-dump", "pw-cli", "pw-link", "pw-metadata", "parec"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            why_ = std::string(tool) + " is not installed";
            return;
        }
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all);
    fs::create_directories(dir_ / "config");
    // The one allowed rate keeps the graph at `kRate`, and the quantum stays between 32 and 2048
    // frames. The dummy driver clocks the graph in place of a device, and the sink's `monitor =
    // true` gives it the monitor ports that `link` feeds recording streams from.
    std::ofstream(dir_ / "core.conf") << "context.properties = {\n"
                                         "    core.daemon = true\n    core.name = pipewire-0\n    support.dbus = false\n"
                                         "    default.clock.rate = " << kRate << "\n    default.clock.allowed-rates = [ " << kRate << " ]\n"
                                         "    default.clock.min-quantum = 32\n    default.clock.max-quantum = 2048\n}\n"
                                      << kCommon << "context.modules = [\n" << kRealTime << R"(    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = )" << kSink << R"( media.class = Audio/Sink
               object.linger = true audio.position = [ FL FR ] audio.rate = )" << kRate << R"(
               adapter.auto-port-config = { mode = dsp monitor = true position = preserve } } }
]
)";
    // This server has no driver or sink of its own; its PulseAudio socket is `pulseSocket()`, and
    // `kStreamPorts` splits its streams into per-channel ports that `link` can match by name.
    std::ofstream(dir_ / "pulse.conf") << "context.properties = { support.dbus = false }\n"
                                       << kCommon << "context.modules = [\n" << kRealTime << R"(    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse }
]
pulse.properties = { server.address = [ "unix:)" << pulseSocket().string() << R"(" ] }
)" << kStreamPorts;
    // The clients' own streams, through the configuration PipeWire's library reads for them.
    for (const char* client : {"client.conf.d", "client-rt.conf.d"}) {
        // Native clients get the same per-channel ports, whether they read the plain or the
        // real-time client configuration.
        fs::create_directories(dir_ / "config" / "pipewire" / client);
        std::ofstream(dir_ / "config" / "pipewire" / client / "bench.conf") << kStreamPorts;
    }
    // `autospawn = no` stops a PulseAudio client from launching a server of its own when it cannot
    // reach this one.
    std::ofstream(dir_ / "client.conf") << "autospawn = no\n";
    // The core goes first; the pulse server is started only once the core accepts connections.
    if (!start(core_, dir_ / "core.conf", runtime() / "pipewire-0") || !start(pulse_, dir_ / "pulse.conf", pulseSocket()))
        return;
    // The thread uses `this`, so the destructor must join it before any member it reads is
    // destroyed.
    linker_ = std::thread([this] { link(); });
}

PipeWireSink::~PipeWireSink()
{
    // The linker checks `stop_` once per pass, so the join can wait for a 100 ms sleep plus a
    // `pw-dump` run of up to 5 s.
    stop_ = true;
    if (linker_.joinable())
        linker_.join();
    // The servers stop in the reverse of their start order: pulse first, then the core.
    for (QProcess* server : {&pulse_, &core_}) {
        if (server->state() == QProcess::NotRunning)
            continue;
        server->terminate();
        // Each gets 5 s to end on SIGTERM before it is killed; the last wait reaps it either way.
        if (!server->waitForFinished(5000))
            server->kill();
        server->waitForFinished(1000);
    }
}

QProcessEnvironment PipeWireSink::serverEnv() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These are dropped so that neither the servers nor their tools are steered to another server,
    // bus or configuration.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "PIPEWIRE_REMOTE", "PIPEWIRE_CONFIG_DIR", "PIPEWIRE_CONFIG_NAME",
                             "PIPEWIRE_CONFIG_PREFIX", "PULSE_SERVER", "PIPEWIRE_PROPS", "PIPEWIRE_LATENCY"})
        env.remove(name);
    // Home, configuration and runtime lookups all resolve inside `dir_`.
    for (const auto& [name, value] : std::map<QString, fs::path>{{"HOME", dir_},
                                                                 {"XDG_RUNTIME_DIR", runtime()},
                                                                 {"PIPEWIRE_RUNTIME_DIR", runtime()},
                                                                 {"XDG_CONFIG_HOME", dir_ / "config"}})
        env.insert(name, QString::fromStdString(value.string()));
    return env;
}

bool PipeWireSink::start(QProcess& server, const fs::path& config, const fs::path& socket)
{
    server.setProcessEnvironment(serverEnv());
    // Into a file, which never fills up as an unread pipe would and holds the server.
    const fs::path log = fs::path(config).replace_extension(".log");
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(QString::fromStdString(log.string()));
    // A bench that is killed takes its servers with it.
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    server.start(QStringLiteral("pipewire"), {"-c", QString::fromStdString(config.string())});
    // The loop polls every 20 ms for up to 5 s. `waitForFinished(20)` serves as the pause, and an
    // early exit of the server ends the loop before the deadline.
    for (int waited = 0; waited < 5000 && server.state() != QProcess::NotRunning; waited += 20) {
        if (accepts(socket))
            return true;
        server.waitForFinished(20);
    }
    // The log's whole text becomes the reason for the failure.
    std::ifstream said(log);
    why_ = "PipeWire did not start: " + std::string(std::istreambuf_iterator<char>(said), {});
    return false;
}

std::optional<std::string> PipeWireSink::tool(const std::string& name, const std::vector<std::string>& args) const
{
    QProcess p;
    p.setProcessEnvironment(serverEnv());
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    p.start(QString::fromStdString(name), list);
    // Returns nullopt on a 5 s timeout, a crash or a nonzero exit; only stdout is returned.
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput().toStdString();
}

bool PipeWireSink::forceQuantum(int frames)
{
    // For example, `forceQuantum(256)` runs `pw-metadata -n settings 0 clock.force-quantum 256`;
    // the result is true only if it exited with 0.
    return tool("pw-metadata", {"-n", "settings", "0", "clock.force-quantum", std::to_string(frames)}).has_value();
}

PipeWireSink::Env PipeWireSink::clientEnv(const std::string& driver) const
{
    // `PULSE_SINK` makes the null sink the default target, and `PIPEWIRE_REMOTE` is given no
    // value.
    return {{"SDL_AUDIODRIVER", driver},
            {"PIPEWIRE_RUNTIME_DIR", runtime().string()},
            {"PIPEWIRE_REMOTE", std::nullopt},
            {"XDG_CONFIG_HOME", (dir_ / "config").string()},
            {"PULSE_SERVER", "unix:" + pulseSocket().string()},
            {"PULSE_CLIENTCONFIG", (dir_ / "client.conf").string()},
            {"PULSE_SINK", kSink}};
}

void PipeWireSink::link()
{
    while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Each pass rebuilds its picture of the graph from a fresh dump; a dump that fails is
        // simply tried again on the next pass.
        const std::optional<std::string> dump = tool("pw-dump", {});
        if (!dump)
            continue;
        struct Node {
            QString mediaClass;
            std::map<QString, int> ports; // port name, id
        };
        std::map<int, Node> nodes;
        std::set<int> linked;
        // `sink` stays -1 until the sink node shows up; passes before that link nothing.
        int sink = -1;
        for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(*dump)).array()) {
            const QJsonObject o = v.toObject(), info = o["info"].toObject(), props = info["props"].toObject();
            const QString type = o["type"].toString();
            const int id = o["id"].toInt();
            if (type == "PipeWire:Interface:Node") {
                nodes[id].mediaClass = props["media.class"].toString();
                if (props["node.name"].toString() == kSink)
                    sink = id;
            } else if (type == "PipeWire:Interface:Port") {
                // A port is filed under its owning node's id; `nodes[]` creates the entry if the
                // node itself has not been seen yet.
                nodes[props["node.id"].toInt()].ports[props["port.name"].toString()] = id;
            } else if (type == "PipeWire:Interface:Link") {
                // Both ends of every link are recorded, so a port already in any link is skipped,
                // and repeated passes never link it twice.
                linked.insert(info["output-port-id"].toInt());
                linked.insert(info["input-port-id"].toInt());
            }
        }
        if (sink < 0)
            continue;
        const std::map<QString, int>& sinkPorts = nodes[sink].ports;
        for (const auto& entry : nodes) {
            const Node& node = entry.second;
            // Playback streams feed the sink's `playback_` ports; capture streams, such as a
            // recorder of the sink, read from its `monitor_` ports.
            const bool playback = node.mediaClass == "Stream/Output/Audio";
            if (!playback && node.mediaClass != "Stream/Input/Audio")
                continue;
            const QString own = playback ? "output_" : "input_";
            for (const auto& [name, port] : node.ports) {
                if (!name.startsWith(own))
                    continue;
                // For example, `output_FL` gives the channel `FL` and links to `playback_FL`,
                // while `input_FR` takes from `monitor_FR`.
                const QString channel = name.mid(own.size());
                const auto other = sinkPorts.find((playback ? "playback_" : "monitor_") + channel);
                if (linked.contains(port) || other == sinkPorts.end())
                    continue;
                // `pw-link` takes the output port first, so the ids are swapped for capture
                // streams.
                const std::string from = std::to_string(playback ? port : other->second);
                const std::string to = std::to_string(playback ? other->second : port);
                // The result is ignored: a link that fails leaves its port unlinked, so it is
                // tried again on the next pass.
                tool("pw-link", {from, to});
            }
        }
    }
}

} // namespace quorvel::bench
