// Runs the whole program in-process on the headless display, with its own program
// directory (holding the strip) and a script, and keeps what it left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BmpFile.h"
#include "CallLog.h"
#include "TestFonts.h"
#include "app/Form1.h"
#include "app/Runtime.h"
#include "platform/headless/HeadlessDriver.h"

namespace harness {

// A 300 x 600, 24-bit strip whose frame i is one solid colour, StripColour(i), so the
// frame shown can be read off any pixel of it.
inline std::uint32_t StripColour(int frame) {
    // 0xRRGGBB; distinct in 5-6-5 and 5-5-5, never black or white.
    return (static_cast<std::uint32_t>(40 + frame * 10) << 16) |
           (static_cast<std::uint32_t>(240 - frame * 8) << 8) | 0x60;
}

inline std::vector<std::uint8_t> SolidFramesBmp(std::uint32_t (*colour)(int) = StripColour) {
    return Build({.width = 300, .height = 600, .pixels = Rows24(300, 600, [colour](int, int y) {
                                                   return colour(y / 30);
                                               })});
}

class Program {
  public:
    explicit Program(platform::PixelFormat format = platform::kRgb565)
        : driver(format, &TestFonts()) {
        // The forms runtime's Show, in order among the DirectDraw calls.
        driver.onDriverCall = [this](std::string_view call) {
            if (call == "ShowWindow") log.Note("Show");
        };
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = std::filesystem::temp_directory_path() / ("tarnavel-" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        driver.programDirectory = dir.string();
        WriteTexture(SolidFramesBmp());
    }
    ~Program() { std::filesystem::remove_all(dir); }

    // Spelt as the program spells it, with a forward slash on every system.
    std::filesystem::path TexturePath() const { return dir.string() + "/texture.bmp"; }

    void WriteTexture(const std::vector<std::uint8_t>& bytes) const {
        WriteFile(TexturePath(), bytes);
    }
    static void WriteFile(const std::filesystem::path& path,
                          const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Runs the program to its end. `script` runs at every DoEvents; a run that goes on
    // for `maxPumps` sweeps is ended with a click and reported as a failure.
    int Run(std::function<void(platform::HeadlessDriver&)> script = {},
            std::uint64_t maxPumps = 100000) {
        driver.onPump = [script, maxPumps](platform::HeadlessDriver& b) {
            if (b.pumps > maxPumps) {
                ADD_FAILURE() << "the program was still running after " << maxPumps << " sweeps";
                b.PushEvent(platform::Event::Click);
                return;
            }
            if (script) script(b);
        };
        ::testing::internal::CaptureStderr();
        status = vb::RunForm(
            driver.drivers,
            [this] {
                auto made = std::make_unique<Form1>();
                form = made.get();
                return made;
            },
            settings);
        form = nullptr;
        errors = ::testing::internal::GetCapturedStderr();
        return status;
    }

    // The display is given back: desktop mode and normal use.
    bool DisplayGivenBack() const { return !driver.modeSet && !driver.exclusive; }

    platform::HeadlessDriver driver;
    CallLog log;
    // What the person running it chose (the words, a strip of their own).
    platform::Settings settings;
    Form1* form = nullptr;  // while Run runs
    std::filesystem::path dir;
    int status = -1;
    std::string errors;
};

}  // namespace harness
