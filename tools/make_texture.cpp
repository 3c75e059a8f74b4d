// Writes texture.bmp: the 20-frame strip the banner letters show, 300 x 30 per frame,
// stacked top to bottom. A plasma whose every term turns by a whole number of cycles over
// the 20 frames, so the last frame flows back into the first.
//
// Usage: make_texture OUTPUT.bmp

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr int kFrameWidth = 300;
constexpr int kFrameHeight = 30;
constexpr int kFrames = 20;
constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight * kFrames;
constexpr int kRowBytes = (kWidth * 3 + 3) / 4 * 4;
constexpr int kHeaderBytes = 14 + 40;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

std::uint8_t ToByte(double v) {
    const double clamped = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    return static_cast<std::uint8_t>(std::lround(clamped * 255.0));
}

// Full-brightness hue wheel; the letters sit on black, so dark colours would vanish.
Rgb Hsv(double hue, double saturation, double value) {
    const double h = (hue - std::floor(hue)) * 6.0;
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * f);
    const double t = value * (1.0 - saturation * (1.0 - f));
    double r = 0, g = 0, b = 0;
    switch (sector) {
        case 0:
            r = value, g = t, b = p;
            break;
        case 1:
            r = q, g = value, b = p;
            break;
        case 2:
            r = p, g = value, b = t;
            break;
        case 3:
            r = p, g = q, b = value;
            break;
        case 4:
            r = t, g = p, b = value;
            break;
        default:
            r = value, g = p, b = q;
            break;
    }
    return {ToByte(r), ToByte(g), ToByte(b)};
}

// Frame `frame`, pixel (x, y) within it. Phase t advances 2*pi/20 per frame and appears
// only as whole multiples, so frame 20 would equal frame 0.
Rgb Plasma(int frame, int x, int y) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const double t = kTwoPi * frame / kFrames;
    const double fx = x;
    const double fy = y;
    const double cx = 150.0 + 110.0 * std::cos(t);
    const double cy = 15.0 + 12.0 * std::sin(2.0 * t);
    const double dist = std::hypot(fx - cx, (fy - cy) * 2.0);
    const double v = std::sin(fx * 0.031 + t) + std::sin(fy * 0.21 - t) +
                     std::sin((fx + fy * 3.0) * 0.045 + t) + std::sin(dist * 0.075 - t);
    // v is in [-4, 4]; the hue also drifts once round the wheel per loop.
    const double hue = v * 0.10 + static_cast<double>(frame) / kFrames;
    const double shimmer = 0.5 + 0.5 * std::sin(v * 2.2 + t);
    return Hsv(hue, 0.80 + 0.20 * shimmer, 0.82 + 0.18 * shimmer);
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::vector<std::uint8_t> BuildBmp() {
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(kRowBytes) * kHeight;
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderBytes + imageBytes);
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    Put32(out, kHeaderBytes + imageBytes);
    Put32(out, 0);
    Put32(out, kHeaderBytes);
    // BITMAPINFOHEADER
    Put32(out, 40);
    Put32(out, kWidth);
    Put32(out, kHeight);  // positive: rows stored bottom-up
    Put16(out, 1);        // planes
    Put16(out, 24);       // bits per pixel
    Put32(out, 0);        // BI_RGB
    Put32(out, imageBytes);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);

    for (int row = kHeight - 1; row >= 0; --row) {
        const int frame = row / kFrameHeight;
        const int y = row % kFrameHeight;
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = Plasma(frame, x, y);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (int pad = kWidth * 3; pad < kRowBytes; ++pad) out.push_back(0);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", argc > 0 ? argv[0] : "make_texture");
        return 2;
    }
    const std::vector<std::uint8_t> bmp = BuildBmp();
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(reinterpret_cast<const char*>(bmp.data()),
                   static_cast<std::streamsize>(bmp.size()));
        file.close();
    }
    if (!file) {
        std::fprintf(stderr, "make_texture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
