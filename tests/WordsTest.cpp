// The person's own words through the whole program on the headless display: each either
// drawn whole in the banner and ending the credit line of the first frame, or refused with
// one line before the display is touched. Every case runs in a process of its own, as the
// program does: the credit line is built once a process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ProgramHarness.h"
#include "TestFonts.h"
#include "display/Text.h"

using harness::Program;
using platform::Event;
using platform::HeadlessDriver;

namespace {

constexpr int kW = 640, kH = 480, kBannerX = 170, kBannerY = 225;

int Width(const std::string& words) {
    return text::Font::Open(harness::TestFonts(), "Verdana", 22)->MeasureWidth(words);
}

// Glyphs in the banner's face of `width` pixels exactly, from a few letters of different
// advances; empty when none add up to it.
std::string OfWidth(int width) {
    const std::string letters[] = {"W", "m", "e", "i", "l", "."};
    std::vector<std::optional<std::string>> made(static_cast<std::size_t>(width) + 1);
    made[0] = "";
    for (int w = 1; w <= width; ++w)
        for (const std::string& letter : letters) {
            const int advance = Width(letter);
            if (advance > 0 && advance <= w && made[w - advance] && !made[w]) {
                made[w] = *made[w - advance] + letter;
                if (Width(*made[w]) != w) made[w].reset();  // kerning would not add up
            }
        }
    return made[width].value_or("");
}

// The first frame as it must look with `words`, drawn apart from the program.
std::vector<std::uint16_t> Expected(const std::string& words) {
    std::vector<std::uint16_t> banner(300 * 30, 0);
    text::Font::Open(harness::TestFonts(), "Verdana", 22)
        ->Draw({banner.data(), 300, 300, 30}, 5, 0, words, 1);
    std::vector<std::uint16_t> screen(kW * kH, 0);
    const std::uint16_t strip = platform::Pack(harness::StripColour(0), platform::kRgb565);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; ++x)
            if (banner[y * 300 + x]) screen[(kBannerY + y) * kW + kBannerX + x] = strip;
    auto font = text::Font::Default(harness::TestFonts());
    const text::Target t{screen.data(), kW, kW, kH};
    font->Draw(t, 10, 10, "Frame Rate: Checking fps", 0xFFFF);
    font->Draw(t, 10, 25, "Written by Orvandel,", 0xFFFF);
    font->Draw(t, 10, 40, "Visit my site at " + words, 0xFFFF);
    return screen;
}

struct Case {
    const char* name;
    std::optional<std::string> words;  // nothing: none chosen
    std::string shown;                 // the words the frame shows; empty: refused
    const char* fault;                 // what the one line says when refused
};

// Runs one case; the failures it finds, one a line, empty when none.
std::string Check(const Case& c) {
    std::string failures;
    const auto fail = [&](const std::string& what) { failures += what + "\n"; };
    Program p;
    p.driver.ticks = 100;
    p.driver.keepFrames = true;
    p.settings.words = c.words;
    p.Run([](HeadlessDriver& b) {
        if (b.flips == 1) b.PushEvent(Event::Click);
    });
    if (!c.shown.empty()) {
        if (p.status != 0) fail("ended with " + std::to_string(p.status) + ": " + p.errors);
        if (Width(c.shown) > 295) fail("the case's words do not fit");
        if (p.driver.frames.size() != 1)
            fail(std::to_string(p.driver.frames.size()) + " frames");
        else if (p.driver.frames[0].pixels != Expected(c.shown))
            fail("the first frame does not show \"" + c.shown + "\" whole");
        return failures;
    }
    if (p.status != 1) fail("ended with " + std::to_string(p.status));
    if (p.driver.windowCreated) fail("the display was touched");
    if (p.errors.find('\n') + 1 != p.errors.size()) fail("not one line: " + p.errors);
    if (p.errors.find(c.fault) == std::string::npos)
        fail("no \"" + std::string(c.fault) + "\" in " + p.errors);
    return failures;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class Words : public testing::TestWithParam<Case> {};

TEST_P(Words, AreShownWholeOrRefusedWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failures = Check(GetParam());
            std::fputs(failures.c_str(), stderr);
            std::exit(failures.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

std::vector<Case> Cases() {
    const std::string widest = OfWidth(295);
    const std::string tooWide = OfWidth(296);
    return {
        {"default", std::nullopt, "www.example.com", ""},
        {"short", "Hi", "Hi", ""},
        {"accented_latin", "Café Łódź Ærø", "Café Łódź Ærø", ""},
        {"widest_that_fits", widest, widest, ""},
        {"one_pixel_too_wide", tooWide, "", "296 pixels wide in the banner's face; 295 fit"},
        {"empty", "", "", "the words to show are empty"},
        {"invalid_utf8", "caf\xC3", "", "not UTF-8 text: \"caf\\xc3\""},
        {"surrogate_in_utf8", "a\xED\xA0\x80", "", "not UTF-8 text"},
        {"control_character", "new\nline", "", "hold a control character: \"new\\nline\""},
        {"c1_control", "a\xC2\x85", "", "hold a control character"},
        {"far_too_long", std::string(5000, 'i'), "", "far wider than the banner"},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, Words, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
