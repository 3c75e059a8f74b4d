// What the page must show, made by the same routines on the headless display with the glyphs
// the page ships (the generated glyph table):
//   web_reference frames DIR OUT.json [WORDS]
//                                      the first frame of a run whose strip is DIR/texture.bmp
//                                      (16-bit, little-endian, base64), with WORDS as the
//                                      person's words where given, and the rate line for
//                                      every rate up to kMaxRate and "Checking" (1 bit a pixel)
//   web_reference report DIR           runs the program on DIR; its report goes to stderr and
//                                      its exit status is the program's
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "app/Runtime.h"
#include "display/Text.h"
#include "platform/headless/HeadlessDriver.h"
#include "platform/web/TableFonts.h"

namespace {

constexpr int kMaxRate = 240;
// The rate line's band: from the line's top (y = 10) to the next line's, as wide as any
// rate's text.
constexpr int kBandTop = 10, kBandHeight = 15, kBandWidth = 320;

platform::web::TableFonts& ShippedFonts() {
    static platform::web::TableFonts fonts;
    return fonts;
}

std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

int RunProgram(platform::HeadlessDriver& display, const std::string& dir,
               const platform::Settings& settings = {}) {
    display.programDirectory = dir;
    return vb::Run<Form1>(display.drivers, settings);
}

// The rate line as the frame pass draws it, white on black, cut to the band.
std::string RateBand(const std::string& rate) {
    std::vector<std::uint16_t> band(static_cast<std::size_t>(kBandWidth) * kBandHeight, 0);
    const auto font = text::Font::Default(ShippedFonts());
    font->Draw({band.data(), kBandWidth, kBandWidth, kBandHeight}, 10, 0,
               "Frame Rate: " + rate + " fps", 0xFFFF);
    std::vector<std::uint8_t> bits(band.size() / 8 + 1, 0);
    for (std::size_t i = 0; i < band.size(); ++i)
        if (band[i] != 0) bits[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    return Base64(bits);
}

int Frames(const std::string& dir, const char* out, const platform::Settings& settings) {
    platform::HeadlessDriver display(platform::kRgb565, &ShippedFonts());
    display.onFlip = [](platform::HeadlessDriver& d, const platform::HeadlessDriver::Frame&) {
        if (d.flips == 1) d.PushEvent(platform::Event::Click);
    };
    display.keepFrames = true;
    if (RunProgram(display, dir, settings) != 0 || display.frames.empty()) {
        std::fprintf(stderr, "web_reference: the program showed no frame\n");
        return 1;
    }
    const auto& first = display.frames.front();
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t p : first.pixels) {
        bytes.push_back(static_cast<std::uint8_t>(p));
        bytes.push_back(static_cast<std::uint8_t>(p >> 8));
    }
    std::ofstream json(out);
    json << "{\"width\": " << first.width << ", \"height\": " << first.height << ", \"first\": \""
         << Base64(bytes) << "\",\n \"band\": [" << kBandTop << ", " << kBandWidth << ", "
         << kBandHeight << "],\n \"rates\": {\"Checking\": \"" << RateBand("Checking") << "\"";
    for (int rate = 0; rate <= kMaxRate; ++rate)
        json << ",\n  \"" << rate << "\": \"" << RateBand(std::to_string(rate)) << "\"";
    json << "}}\n";
    return json.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "frames") == 0) {
        platform::Settings settings;
        if (argc == 5) settings.words = argv[4];
        return Frames(argv[2], argv[3], settings);
    }
    if (argc == 3 && std::strcmp(argv[1], "report") == 0) {
        platform::HeadlessDriver display(platform::kRgb565, &ShippedFonts());
        display.onFlip = [](platform::HeadlessDriver& d, const platform::HeadlessDriver::Frame&) {
            d.PushEvent(platform::Event::Click);
        };
        return RunProgram(display, argv[2]);
    }
    std::fprintf(stderr, "usage: web_reference frames DIR OUT.json [WORDS] | report DIR\n");
    return 2;
}
