// The buffer the backend asks of PipeWire's own driver, against the cycles PipeWire runs its graph
// in.
#include "audio/sdlaudio.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(PipeWireBuffer, IsOneCycleOfTheLargestQuantumAndAWholeNumberOfEverySmallerOnesCycles)
{
    // PipeWire runs its graph at 48 kHz in cycles of a power of two of frames, up to 2048; the
    // buffer, in our frames, may end a cycle early by less than a frame, which a later cycle takes
    // up: never a cycle short, never one asked for twice.
    constexpr double kOurs = 44100, kPipeWires = 48000;
    const double frames = SdlAudio::bufferFrames("pipewire");
    for (int quantum = 32; quantum <= 2048; quantum *= 2) {
        const double cycle = quantum * kOurs / kPipeWires;
        EXPECT_GE(frames, 2048 / quantum * cycle) << "quantum " << quantum;
        EXPECT_LT(frames, 2048 / quantum * cycle + 1) << "quantum " << quantum;
    }
}

} // namespace
} // namespace quorvel
