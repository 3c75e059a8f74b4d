/*
 * Turns a picture into a PNG held in memory: each row becomes a filter byte and RGBA pixels, the
 * rows are wrapped in a zlib stream, and that goes out between the header and end chunks. Two
 * checksums are involved, Adler-32 over the raw rows and CRC-32 over each chunk.
 */
#include "PngWriter.h"

#include <algorithm>
#include <cstddef>

namespace icon {

namespace {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction makes a mask of all ones when the low bit is set, else zero, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t Adler32(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void PutChunk(Bytes& out, const char (&type)[5], const Bytes& data) {
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC starts here, at the type, so the length stays out of it.
    const std::size_t typeAt = out.size();
    // Four bytes only, leaving out the literal's terminating zero; the length above counts neither
    // these nor the CRC.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, Crc32(out.data() + typeAt, out.size() - typeAt));
}

// A zlib stream of stored deflate blocks: bigger than a compressed one, but a few kilobytes
// for these sizes.
Bytes StoredZlib(const Bytes& raw) {
    constexpr std::size_t kMaxBlock = 0xFFFF;
    Bytes out = {0x78, 0x01};  // deflate, 32K window, no dictionary
    std::size_t at = 0;
    // Runs at least once, so empty input still gets a final block. At 128 px the 65664 raw bytes
    // split into 65535 and 129.
    do {
        const std::size_t n = std::min(kMaxBlock, raw.size() - at);
        Put8(out, at + n == raw.size() ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
        Put16(out, static_cast<std::uint32_t>(n));
        Put16(out, static_cast<std::uint32_t>(~n & 0xFFFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    PutBe32(out, Adler32(raw));
    return out;
}

}  // namespace

Bytes Png(const Picture& p, int size) {
    Bytes raw;
    for (int y = 0; y < size; ++y) {
        Put8(raw, 0);  // filter: none
        for (int x = 0; x < size; ++x) {
            const std::uint8_t c = p[static_cast<std::size_t>(y) * size + x];
            const std::uint32_t rgb = c == kClear ? 0 : kPalette[c];
            Put8(raw, rgb >> 16);
            Put8(raw, rgb >> 8);
            Put8(raw, rgb);
            Put8(raw, c == kClear ? 0 : 0xFF);
        }
    }
    Bytes header;
    PutBe32(header, static_cast<std::uint32_t>(size));
    PutBe32(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, filter 0, no interlace

    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace icon
