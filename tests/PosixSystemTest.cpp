// The Linux system services: the clock, the program's directory, reading the strip's file,
// and termination signals caught while watched.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/posix/PosixSystem.h"

namespace {

using platform::FileError;

TEST(PosixSystem, ReadsAWholeFileAndNamesEachFault) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarnavel-posix";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "a-directory");
    std::ofstream(dir / "four") << "1234";
    // Nobody ever writes to it: an open that waits for a writer never returns.
    ASSERT_EQ(mkfifo((dir / "a-fifo").c_str(), 0600), 0);
    platform::PosixSystem system;
    EXPECT_EQ(system.ReadFile((dir / "four").string(), 4),
              (std::vector<std::uint8_t>{'1', '2', '3', '4'}));

    struct Case {
        const char* name;
        std::filesystem::path path;
        std::size_t maxBytes;
        FileError::Kind kind;
    } cases[] = {
        {"missing", dir / "none", 100, FileError::Kind::NotFound},
        {"under a file", dir / "four" / "x", 100, FileError::Kind::NotFound},
        {"a directory", dir / "a-directory", 100, FileError::Kind::Access},
        {"a FIFO", dir / "a-fifo", 100, FileError::Kind::Access},
        {"one byte over the limit", dir / "four", 3, FileError::Kind::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            system.ReadFile(c.path.string(), c.maxBytes);
            ADD_FAILURE() << "read";
        } catch (const FileError& e) {
            EXPECT_EQ(e.WhatKind(), c.kind) << e.what();
            EXPECT_EQ(e.Path(), c.path.string());
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(PosixSystem, TheProgramDirectoryIsTheBinarysOwn) {
    platform::PosixSystem system;
    EXPECT_EQ(std::filesystem::path(system.ProgramDirectory()),
              std::filesystem::canonical("/proc/self/exe").parent_path());
}

// Whether a wait on `fd` would end at once.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return fd >= 0 && poll(&p, 1, 0) == 1;
}

TEST(PosixSystem, SignalsAreCaughtOnlyWhileWatched) {
    platform::PosixSystem system;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        system.WatchTermination(true);
        EXPECT_FALSE(system.TakeTerminationRequest());
        EXPECT_FALSE(Readable(system.TerminationFd()));
        std::raise(signal);
        EXPECT_TRUE(Readable(system.TerminationFd())) << "a request wakes a wait on it";
        EXPECT_TRUE(system.TakeTerminationRequest());
        EXPECT_FALSE(system.TakeTerminationRequest()) << "a request is reported once";
        EXPECT_FALSE(Readable(system.TerminationFd())) << "taken, it wakes no wait again";
        system.WatchTermination(false);
    }
    // Watched, a write to a closed pipe fails instead of killing the process.
    system.WatchTermination(true);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
    system.WatchTermination(false);
    // Unwatched, the default action is back: the signal ends a child process.
    const pid_t child = fork();
    if (child == 0) {
        std::raise(SIGTERM);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
}

}  // namespace
