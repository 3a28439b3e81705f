#include "audio/notebytes.h"

#include <algorithm>

namespace quorvel {

bool BlockReader::read(std::uint64_t at, std::span<unsigned char> into)
{
    if (failed_ || at > size_ || size_ - at < into.size())
        return false;
    if (into.size() >= kBlock) {
        failed_ = !source_.read(at, into);
        return !failed_;
    }
    const std::span<const unsigned char> held = peek(at, into.size());
    std::copy(held.begin(), held.end(), into.begin());
    return held.size() == into.size();
}

std::span<const unsigned char> BlockReader::peek(std::uint64_t at, size_t n)
{
    if (failed_ || at >= size_)
        return {};
    n = static_cast<size_t>(std::min<std::uint64_t>({n, kBlock, size_ - at}));
    if (at < held_ || at + n > held_ + block_.size()) {
        block_.resize(static_cast<size_t>(std::min<std::uint64_t>(kBlock, size_ - at)));
        held_ = at;
        failed_ = !source_.read(at, block_);
        if (failed_)
            return {};
    }
    return std::span<const unsigned char>(block_).subspan(static_cast<size_t>(at - held_), n);
}

bool startsWith(std::span<const unsigned char> bytes, std::string_view magic)
{
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

std::optional<std::uint64_t> audioStart(BlockReader& in)
{
    constexpr size_t kHeader = 10;
    std::uint64_t at = 0;
    for (std::span<const unsigned char> bytes; startsWith(bytes = in.peek(at, BlockReader::kBlock), "ID3");) {
        // Every tag whose header lies in this block, the next block from the first that does not.
        for (std::span<const unsigned char> h = bytes; startsWith(h, "ID3") && h.size() >= kHeader;) {
            if (h[3] == 0xFF || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
                return at;
            const std::uint64_t body = std::uint64_t(h[6]) << 21 | std::uint64_t(h[7]) << 14 | std::uint64_t(h[8]) << 7 | h[9];
            const std::uint64_t tag = kHeader + body + ((h[5] & 0x10) != 0 ? kHeader : 0);
            if (tag > in.size() - at)
                return std::nullopt;
            at += tag;
            h = tag < h.size() ? h.subspan(static_cast<size_t>(tag)) : std::span<const unsigned char>();
        }
        if (bytes.size() < kHeader)
            return std::nullopt; // "ID3" and no room for the rest of a tag's header
    }
    return at;
}

bool startsAsMp3(BlockReader& in, std::uint64_t at)
{
    for (std::span<const unsigned char> bytes; !(bytes = in.peek(at, BlockReader::kBlock)).empty();) {
        const auto nonzero = std::find_if(bytes.begin(), bytes.end(), [](unsigned char b) { return b != 0; });
        at += static_cast<std::uint64_t>(nonzero - bytes.begin());
        if (nonzero != bytes.end())
            break;
    }
    constexpr int kLayer3 = 1; // the header's layer bits
    const std::span<const unsigned char> h = in.peek(at, 4);
    return h.size() == 4 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1
           && ((h[1] >> 1) & 3) == kLayer3 && (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3;
}

} // namespace quorvel
