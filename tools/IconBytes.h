// Numbers as the icon files store them: little-endian in an .ico, big-endian in a PNG.
#pragma once

#include <cstdint>
#include <vector>

namespace icon {

using Bytes = std::vector<std::uint8_t>;

inline void Put8(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
}
inline void Put16(Bytes& out, std::uint32_t v) {
    Put8(out, v);
    Put8(out, v >> 8);
}
inline void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
inline void PutBe32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) Put8(out, v >> shift);
}

}  // namespace icon
