// UTF-8 decoding for drawn text. Strings come from the program and from numbers it formats,
// but a bad byte must still cost one replacement glyph, never a read past the end.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at `pos` (which must be < utf8.size()) and moves `pos` past it.
// A malformed sequence gives U+FFFD and consumes only its longest valid prefix, at least one
// byte, so a stray byte never swallows the good text after it. Overlong forms, surrogates and
// values above U+10FFFF are malformed.
inline char32_t NextCodePoint(std::string_view utf8, std::size_t& pos) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const unsigned lead = byteAt(pos++);
    if (lead < 0x80) return lead;

    int trailing = 0;
    char32_t code = 0;
    // Allowed range of the first continuation byte; it shuts out overlong forms, surrogates
    // and code points past U+10FFFF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return kReplacementCharacter;
    }

    for (int i = 0; i < trailing; ++i) {
        if (pos >= utf8.size()) return kReplacementCharacter;
        const unsigned next = byteAt(pos);
        if (next < low || next > high) return kReplacementCharacter;
        low = 0x80;
        high = 0xBF;
        code = (code << 6) | (next & 0x3F);
        ++pos;
    }
    return code;
}

}  // namespace text
