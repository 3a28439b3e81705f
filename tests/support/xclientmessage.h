#pragma once
#include <array>
#include <cstdint>
#include <cstring>

namespace quorvel::test {

// An X ClientMessage event as the xcb connection hands it on: 32 bytes, in this machine's byte
// order, laid out by the X protocol rather than by xcb's own struct.
struct XClientMessage {
    std::uint8_t code = 33; // ClientMessage
    std::uint8_t format = 32;
    std::uint32_t window = 0;
    std::uint32_t type = 0;
    std::array<std::uint32_t, 5> data{};
    bool sent = true; // sent by another client, as a window manager sends WM_DELETE_WINDOW

    struct alignas(8) Wire {
        std::array<std::uint8_t, 32> bytes{};
    };
    Wire wire() const
    {
        Wire out;
        out.bytes[0] = static_cast<std::uint8_t>(code | (sent ? 0x80 : 0));
        out.bytes[1] = format;
        // Bytes 2 and 3: the sequence number, which nobody reads here.
        std::memcpy(&out.bytes[4], &window, 4);
        std::memcpy(&out.bytes[8], &type, 4);
        std::memcpy(&out.bytes[12], data.data(), 20);
        return out;
    }
};

} // namespace quorvel::test
