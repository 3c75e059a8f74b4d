#include "platform/Escape.h"

#include <cstdint>

namespace platform {

namespace {

// The length of the valid UTF-8 sequence at the start of `s` and its code point; 0 when the
// first byte starts none (a stray continuation, an overlong form, a surrogate, beyond U+10FFFF
// or cut short).
std::size_t Sequence(std::string_view s, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, codePoint = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, codePoint = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        codePoint = codePoint << 6 | (byte(i) & 0x3Fu);
    }
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool IsControl(std::uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

void AppendByte(std::string& out, std::uint8_t b) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (b) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
    }
}

}  // namespace

std::string EscapeForLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::uint32_t codePoint = 0;
        std::size_t length = Sequence(text, codePoint);
        if (length == 0 || IsControl(codePoint)) {
            // Each byte on its own: an invalid lead's continuations are escaped as well.
            length = length == 0 ? 1 : length;
            for (std::size_t i = 0; i < length; ++i)
                AppendByte(out, static_cast<std::uint8_t>(text[i]));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace platform
