// Long runs of the whole program on the headless display. Not a unit test: it prints
// what it measured and fails when memory grows, a picture goes wrong or the clocks stop.
//
//   soak passes N   N frame passes; resident size after 1000 and after N
//   soak losses N   N losses and regains of exclusive use, each rebuilding the surfaces
//   soak wrap       the tick runs across the signed and the unsigned 32-bit wrap
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TestFonts.h"
#include "app/Form1.h"
#include "app/Runtime.h"
#include "platform/headless/HeadlessDriver.h"
#include "tests/ProcessStatus.h"

using platform::Event;
using platform::HeadlessDriver;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory in quarantine, so resident size says nothing about
// leaks there; LeakSanitizer checks them at exit instead.
constexpr bool kResidentSizeMeaningful = false;
#else
constexpr bool kResidentSizeMeaningful = true;
#endif

std::uint64_t Hash(const HeadlessDriver::Frame& f, int y0, int y1) {
    std::uint64_t h = 1469598103934665603ull;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < f.width; ++x) h = (h ^ f.At(x, y)) * 1099511628211ull;
    return h;
}

int Passes(long n) {
    HeadlessDriver b(platform::kRgb565, &harness::TestFonts());
    b.programDirectory = SOAK_PROGRAM_DIR;
    long rss1k = 0;
    b.onFlip = [&](HeadlessDriver& driver, const HeadlessDriver::Frame&) {
        driver.ticks += 1;
        if (driver.flips == 1000) rss1k = tests::ProcessStatusKb("VmRSS:");
        if (driver.flips == static_cast<std::uint64_t>(n)) driver.PushEvent(Event::Click);
    };
    int status = vb::Run<Form1>(b.drivers);
    long rssEnd = tests::ProcessStatusKb("VmRSS:");
    std::printf(
        "passes: %llu flips, status %d, resident %ld kB after 1000 passes, %ld kB after %ld, peak "
        "%ld kB\n",
        static_cast<unsigned long long>(b.flips), status, rss1k, rssEnd, n,
        tests::ProcessStatusKb("VmHWM:"));
    if (status != 0 || b.flips != static_cast<std::uint64_t>(n)) return 1;
    if (kResidentSizeMeaningful && rssEnd - rss1k > 1024) {
        std::printf("FAIL: resident size grew by %ld kB\n", rssEnd - rss1k);
        return 1;
    }
    return 0;
}

int Losses(long n) {
    HeadlessDriver b(platform::kRgb565, &harness::TestFonts());
    b.programDirectory = SOAK_PROGRAM_DIR;
    b.ticks = 100;  // a still clock: every frame drawn is the same picture
    std::vector<std::uint16_t> first;
    long losses = 0;
    std::uint64_t flipsAtLoss = 0;
    bool frozen = true;
    long rss100 = 0;
    b.onFlip = [&](HeadlessDriver& driver, const HeadlessDriver::Frame& f) {
        // The first pass draws strip frame 0 and steps; every later one shows frame 1.
        if (driver.flips == 2) first = f.pixels;
        if (losses == 100 && rss100 == 0) rss100 = tests::ProcessStatusKb("VmRSS:");
        if (losses == n) {
            driver.PushEvent(Event::Click);
            return;
        }
        driver.LoseExclusive();
        flipsAtLoss = driver.flips;
        ++losses;
    };
    b.onPump = [&](HeadlessDriver& driver) {
        if (driver.Active()) return;
        frozen &= driver.flips == flipsAtLoss;
        // Regain on the second sweep of the wait, so the wait really spins.
        if (driver.pumps % 2 == 0) driver.RegainExclusive();
    };
    int status = vb::Run<Form1>(b.drivers);
    const bool same = b.lastFrame.pixels == first;
    long rssEnd = tests::ProcessStatusKb("VmRSS:");
    std::printf(
        "losses: %ld losses and regains, %llu flips, status %d, last picture %s, no flips while "
        "away: %s, resident %ld kB after 100, %ld kB after %ld\n",
        losses, static_cast<unsigned long long>(b.flips), status, same ? "right" : "WRONG",
        frozen ? "yes" : "NO", rss100, rssEnd, n);
    if (kResidentSizeMeaningful && rssEnd - rss100 > 1024) {
        std::printf("FAIL: resident size grew by %ld kB\n", rssEnd - rss100);
        return 1;
    }
    return status == 0 && same && frozen && losses == n ? 0 : 1;
}

int Wrap() {
    int failures = 0;
    for (std::uint32_t start : {0x7FFFFFFFu - 5000u, 0xFFFFFFFFu - 5000u}) {
        HeadlessDriver b(platform::kRgb565, &harness::TestFonts());
        b.programDirectory = SOAK_PROGRAM_DIR;
        b.ticks = start;
        std::uint64_t lastBanner = 0, lastRate = 0;
        int bannerChanges = 0, rateChanges = 0, bannerChangesAfter = 0, rateChangesAfter = 0;
        const int passes = 1200;  // 12 s at 10 ms a pass on average, the wrap after 5 s
        std::uint32_t seed = 1;
        b.onFlip = [&](HeadlessDriver& driver, const HeadlessDriver::Frame& f) {
            const bool after = driver.ticks - start > 5000;
            const std::uint64_t banner = Hash(f, 225, 255), rate = Hash(f, 10, 24);
            if (banner != lastBanner) {
                ++bannerChanges;
                bannerChangesAfter += after;
            }
            if (rate != lastRate) {
                ++rateChanges;
                rateChangesAfter += after;
            }
            lastBanner = banner;
            lastRate = rate;
            // 5 to 15 ms a pass, so the count shown differs from second to second.
            seed = seed * 1103515245u + 12345u;
            driver.ticks += 5 + (seed >> 16) % 11;
            if (driver.flips == passes) driver.PushEvent(Event::Click);
        };
        int status = vb::Run<Form1>(b.drivers);
        std::printf(
            "wrap from 0x%08X: status %d, banner changed %d times (%d after the wrap), rate line "
            "%d times (%d after)\n",
            start, status, bannerChanges, bannerChangesAfter, rateChanges, rateChangesAfter);
        // 7 s after the wrap: about 130 strip steps and 7 rate updates.
        if (status != 0 || bannerChangesAfter < 110 || rateChangesAfter < 5) ++failures;
    }
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const long n = argc > 2 ? std::atol(argv[2]) : 0;
    if (mode == "passes" && n >= 1000) return Passes(n);
    if (mode == "losses" && n >= 100) return Losses(n);
    if (mode == "wrap") return Wrap();
    std::fprintf(stderr, "usage: soak passes N (N >= 1000) | losses N (N >= 100) | wrap\n");
    return 2;
}
