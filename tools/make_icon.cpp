// Writes the window icon, resources/tarnavel.ico: the film strip (IconPicture.h) as two
// classic images, 32 x 32 and 16 x 16, 16 colours each. Optionally also PNGs for the
// desktop's icon theme: the same two pictures, and the 32 x 32 one scaled up (nearest pixel)
// to the larger sizes software centres ask for.
//
// With --windows, the program file's icon instead: the same pictures at 16, 24, 32, 48 and
// 256 px in 32-bit colour with alpha, for Explorer's large views and high-DPI title bars.
//
// Usage: make_icon OUTPUT.ico [OUTPUT-16.png OUTPUT-32.png OUTPUT-48.png OUTPUT-64.png
//                              OUTPUT-128.png]
//        make_icon --windows OUTPUT.ico

#include <array>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "IcoWriter.h"
#include "IconPicture.h"
#include "PngWriter.h"

namespace {

using icon::kLarge;
using icon::kSmall;

// The theme's PNGs in the order of the command line.
constexpr std::array<icon::Sized, 5> kPngIcons = {
    {{&kSmall, 16}, {&kLarge, 32}, {&kLarge, 48}, {&kLarge, 64}, {&kLarge, 128}}};

// The program file's icon images, from the same pictures as the theme's.
constexpr std::array<icon::Sized, 5> kWindowsIcons = {
    {{&kSmall, 16}, {&kSmall, 24}, {&kLarge, 32}, {&kLarge, 48}, {&kLarge, 256}}};

constexpr std::array<const icon::Layout*, 2> kWindowIcon = {&kLarge, &kSmall};

bool WriteFile(const char* path, const icon::Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        file.close();
    }
    if (!file) std::fprintf(stderr, "make_icon: cannot write %s\n", path);
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int kPngArgs = static_cast<int>(kPngIcons.size());
    if (argc == 3 && std::string_view(argv[1]) == "--windows")
        return WriteFile(argv[2], icon::ArgbIco(kWindowsIcons)) ? 0 : 1;
    if (argc != 2 && argc != 2 + kPngArgs) {
        std::fprintf(stderr,
                     "usage: %s OUTPUT.ico [OUTPUT-16.png OUTPUT-32.png OUTPUT-48.png "
                     "OUTPUT-64.png OUTPUT-128.png]\n"
                     "       %s --windows OUTPUT.ico\n",
                     argc > 0 ? argv[0] : "make_icon", argc > 0 ? argv[0] : "make_icon");
        return 2;
    }
    if (!WriteFile(argv[1], icon::ClassicIco(kWindowIcon))) return 1;
    if (argc == 2 + kPngArgs) {
        for (int i = 0; i < kPngArgs; ++i) {
            const icon::Sized& s = kPngIcons[static_cast<std::size_t>(i)];
            if (!WriteFile(argv[2 + i], icon::Png(icon::Draw(s), s.side))) return 1;
        }
    }
    return 0;
}
