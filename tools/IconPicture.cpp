/*
 * Paints the film strip as palette indices, testing each pixel against the layout's rows and
 * columns, and resizes such square pictures. Scaling copies indices unblended, so no colour
 * outside the palette arises. Rows above and below the film stay kClear.
 */
#include "IconPicture.h"

#include <cstddef>

namespace icon {

namespace {

constexpr std::array<std::uint8_t, 8> kBand = {kRed,  kOrange, kYellow, kGreen,
                                               kCyan, kBlue,   kViolet, kMagenta};

}  // namespace

Picture Draw(const Layout& l) {
    Picture p(static_cast<std::size_t>(l.size) * l.size, kClear);
    for (int y = l.top; y <= l.bottom; ++y) {
        for (int x = 0; x < l.size; ++x) {
            std::uint8_t c = kFilm;
            const bool edgeRow = y == l.top || y == l.bottom;
            const bool holeRow = (y >= l.holeTop && y < l.holeTop + l.holeHeight) ||
                                 (y >= l.holeBottom && y < l.holeBottom + l.holeHeight);
            // Adding the pitch keeps the remainder from going negative: in kLarge x = 0 gives 3,
            // no hole, while x = 1 and 2 give 0 and 1, a hole.
            const bool holeColumn = (x - l.holeOffset + l.holePitch) % l.holePitch < l.holeWidth;
            if (edgeRow) {
                c = kEdge;
            } else if (holeRow && holeColumn) {
                c = kHole;
            } else if (y >= l.windowTop && y <= l.windowBottom && x != l.divider && x > 0 &&
                       x < l.size - 1) {
                // Diagonal bands running down to the right.
                const int d = (x + (l.windowBottom - y)) / l.bandWidth;
                c = kBand[static_cast<std::size_t>(d) % kBand.size()];
            }
            p[static_cast<std::size_t>(y) * l.size + x] = c;
        }
    }
    return p;
}

Picture Scale(const Picture& p, int from, int to) {
    Picture out(static_cast<std::size_t>(to) * to);
    for (int y = 0; y < to; ++y) {
        // The centre rule in whole numbers: from 32 to 48, rows 0, 1, 2 read 0, 1, 1, and row 47
        // reads 31, still inside.
        const int sy = (2 * y + 1) * from / (2 * to);
        for (int x = 0; x < to; ++x) {
            const int sx = (2 * x + 1) * from / (2 * to);
            out[static_cast<std::size_t>(y) * to + x] = p[static_cast<std::size_t>(sy) * from + sx];
        }
    }
    return out;
}

}  // namespace icon
