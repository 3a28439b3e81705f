#pragma once
// The program as a user strums it: its mixed stream tapped and flowing, with a monitor source what
// the sound server plays recorded, and a probe beside it that feels the host's stalls.
#include "benchcommon.h"
#include "sinkmonitor.h"
#include "stallprobe.h"

#include <optional>
#include <string>

namespace quorvel::bench {

struct Listening {
    const StallProbe probe;
    // The device closes before the tap it feeds goes, and the recording ends first.
    test::MixedStream stream;
    Program program;
    std::optional<SinkMonitor> monitor;
    bool ok = false; // false, and said, when the mixer is not open as 16-bit stereo

    Listening(double seconds, const std::optional<std::string>& monitorSource) : stream(seconds)
    {
        if (!stream.attach(program.audio())) {
            std::fprintf(stderr, "bench: the mixer is not open as 16-bit stereo; no stream figures\n");
            return;
        }
        // A sound server may take a while after the opening to ask for the first buffers; the
        // clock has settled a second after they flow, as it has by the time a user strums.
        for (int waited = 0; stream.span().seconds < 1 && waited < 5000; waited += 50)
            runEvents(50);
        if (monitorSource)
            monitor.emplace(*monitorSource);
        ok = true;
    }
};

} // namespace quorvel::bench
