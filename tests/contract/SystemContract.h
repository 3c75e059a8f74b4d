// The system services contract (platform/System.h) as one typed suite: reading the one file
// (the whole of it, and each fault by its kind) and the millisecond tick (it never goes back
// and wraps at 2^32).
//
// A driver takes part with a fixture type S and one line,
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, SystemContract, S);
// where S offers:
//   platform::System& System();
//   bool PutClockAt(std::uint32_t ms);  sets a virtual clock; false for a real one
//   void Wait(int ms);  lets the clock run on
// and, where the system writes paths its own way, static std::string Reported(std::string).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/System.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

template <class S>
class SystemContract : public ::testing::Test {
  protected:
    // A path as the driver names it in a FileError.
    static std::string Reported(const std::string& path) {
        if constexpr (requires { S::Reported(path); })
            return S::Reported(path);
        else
            return path;
    }
    S driver_;
};

TYPED_TEST_SUITE_P(SystemContract);

TYPED_TEST_P(SystemContract, ReadsAWholeFileAndNamesEachFault) {
    using platform::FileError;
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() /
        ("tarnavel-contract-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "a-directory");
    std::ofstream(dir / "four", std::ios::binary) << "12\r4";
    std::ofstream(dir / "empty", std::ios::binary).flush();
#ifndef _WIN32
    // Nobody ever writes to it: an open that waits for a writer would never return.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
#endif
    platform::System& system = this->driver_.System();
    EXPECT_EQ(system.ReadFile((dir / "four").string(), 4),
              (std::vector<std::uint8_t>{'1', '2', '\r', '4'}));
    EXPECT_EQ(system.ReadFile((dir / "empty").string(), 4), std::vector<std::uint8_t>{});

    const struct {
        const char* name;
        std::string path;
        std::size_t maxBytes;
        FileError::Kind kind;
    } cases[] = {
#ifndef _WIN32
        {"a FIFO", (dir / "fifo").string(), 100, FileError::Kind::Access},
#endif
        {"missing", (dir / "none").string(), 100, FileError::Kind::NotFound},
        {"missing directory", (dir / "none" / "x").string(), 100, FileError::Kind::NotFound},
        {"under a file", (dir / "four" / "x").string(), 100, FileError::Kind::NotFound},
        {"forward slash", dir.string() + "/none", 100, FileError::Kind::NotFound},
        {"a directory", (dir / "a-directory").string(), 100, FileError::Kind::Access},
        {"one byte over the limit", (dir / "four").string(), 3, FileError::Kind::TooLarge},
        {"nothing allowed", (dir / "four").string(), 0, FileError::Kind::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            system.ReadFile(c.path, c.maxBytes);
            ADD_FAILURE() << "read";
        } catch (const FileError& e) {
            EXPECT_EQ(e.WhatKind(), c.kind) << e.what();
            EXPECT_EQ(e.Path(), this->Reported(c.path));
        }
    }
    fs::remove_all(dir);
}

TYPED_TEST_P(SystemContract, TheTickNeverGoesBack) {
    platform::System& system = this->driver_.System();
    std::uint32_t last = system.TicksMs();
    std::uint32_t moved = 0;
    for (int i = 0; i < 2000; ++i) {
        if (i % 100 == 0) this->driver_.Wait(1);
        const std::uint32_t now = system.TicksMs();
        // Differences in the tick's own arithmetic, so a wrap is no step back.
        ASSERT_LT(now - last, 0x80000000u) << "from " << last << " back to " << now;
        moved += now - last;
        last = now;
    }
    EXPECT_GT(moved, 0u) << "the tick never moved";
}

TYPED_TEST_P(SystemContract, TheTickWrapsAtTwoToTheThirtySecond) {
    if (!this->driver_.PutClockAt(0xFFFFFFF0u))
        GTEST_SKIP() << "a real clock; its wrap is the core clock's (ClockTest)";
    platform::System& system = this->driver_.System();
    const std::uint32_t before = system.TicksMs();
    this->driver_.Wait(0x20);
    const std::uint32_t after = system.TicksMs();
    EXPECT_LT(after, before) << "no wrap";
    EXPECT_EQ(after - before, 0x21u) << "the wrap lost or gained time";
}

REGISTER_TYPED_TEST_SUITE_P(SystemContract, ReadsAWholeFileAndNamesEachFault, TheTickNeverGoesBack,
                            TheTickWrapsAtTwoToTheThirtySecond);
