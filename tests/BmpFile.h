// BMP files written by hand, for the decoder's cases and as the program's strip: every
// header field as given, so a test can make any file, well-formed or not.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace harness {

inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

struct Recipe {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bpp = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> palette{};  // 0xRRGGBB
    std::vector<std::uint32_t> masks{};    // in the header from V2 on, else after it
    std::vector<std::uint8_t> pixels{};    // exactly as stored
    std::int64_t dataOffset = -1;          // -1: right after the palette
};

inline std::vector<std::uint8_t> Build(const Recipe& s) {
    std::vector<std::uint8_t> info;
    Put32(info, s.headerSize);
    if (s.headerSize == 12) {
        Put16(info, static_cast<std::uint16_t>(s.width));
        Put16(info, static_cast<std::uint16_t>(s.height));
        Put16(info, s.planes);
        Put16(info, s.bpp);
    } else {
        Put32(info, static_cast<std::uint32_t>(s.width));
        Put32(info, static_cast<std::uint32_t>(s.height));
        Put16(info, s.planes);
        Put16(info, s.bpp);
        Put32(info, s.compression);
        Put32(info, static_cast<std::uint32_t>(s.pixels.size()));
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, s.colorsUsed);
        Put32(info, 0);
    }
    if (s.headerSize >= 52) {
        for (std::uint32_t m : s.masks) Put32(info, m);
        info.resize(s.headerSize, 0);
    } else {
        info.resize(s.headerSize, 0);  // OS/2 2.x headers may stop short of 40 bytes
        for (std::uint32_t m : s.masks) Put32(info, m);
    }
    for (std::uint32_t c : s.palette) {
        info.push_back(c & 0xFF);
        info.push_back((c >> 8) & 0xFF);
        info.push_back((c >> 16) & 0xFF);
        if (s.headerSize != 12) info.push_back(0);
    }
    const std::uint64_t offset = s.dataOffset >= 0 ? std::uint64_t(s.dataOffset) : 14 + info.size();
    if (offset > 14 + info.size()) info.resize(offset - 14, 0);

    std::vector<std::uint8_t> file = {'B', 'M'};
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + s.pixels.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(offset));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    return file;
}

// 24-bit pixel rows as stored: bottom-up, blue, green, red, each row padded to four bytes;
// `colour` gives 0xRRGGBB at (x, y), y from the top.
inline std::vector<std::uint8_t> Rows24(int width, int height,
                                        const std::function<std::uint32_t(int, int)>& colour) {
    const int stride = (width * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &rows[static_cast<std::size_t>(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            row[x * 3 + 0] = static_cast<std::uint8_t>(c);
            row[x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(c >> 16);
        }
    }
    return rows;
}

}  // namespace harness
