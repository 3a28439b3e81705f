#pragma once
// A PipeWire of the bench's own with one null sink, whose clock is the system's, and its pulse
// server beside it, as a desktop runs pipewire and pipewire-pulse.
#include <QProcess>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace quorvel::bench {

// Started in a private folder with configuration files of its own (none of the machine's or the
// user's is read), with no D-Bus, no device and no session manager: the bench links the streams
// to the sink itself, as a session manager would. Stopped when this goes.
class PipeWireSink {
public:
    using Env = std::map<std::string, std::optional<std::string>>;
    static constexpr const char* kSink = "quorvel_pipewire_sink";
    static constexpr int kRate = 48000; // PipeWire's own default clock

    explicit PipeWireSink(const std::filesystem::path& dir);
    ~PipeWireSink();
    PipeWireSink(const PipeWireSink&) = delete;
    PipeWireSink& operator=(const PipeWireSink&) = delete;

    bool running() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    // Runs every cycle of the graph with `frames` frames from now on, whatever the streams ask.
    bool forceQuantum(int frames);
    std::string monitor() const { return std::string(kSink) + ".monitor"; }
    // A client of this PipeWire and its pulse server and of no other, on SDL's `driver`.
    Env clientEnv(const std::string& driver) const;

private:
    std::filesystem::path runtime() const { return dir_ / "runtime"; }
    std::filesystem::path pulseSocket() const { return runtime() / "pulse-native"; }
    QProcessEnvironment serverEnv() const;
    bool start(QProcess& server, const std::filesystem::path& config, const std::filesystem::path& socket);
    // Runs a PipeWire tool against this PipeWire; its standard output, or none when it failed.
    std::optional<std::string> tool(const std::string& name, const std::vector<std::string>& args) const;
    // Links each stream to the sink, and the sink's monitor to each recording stream, a moment
    // after it appears.
    void link();

    std::filesystem::path dir_;
    QProcess core_, pulse_;
    std::string why_;
    std::atomic<bool> stop_{false};
    std::thread linker_;
};

} // namespace quorvel::bench
