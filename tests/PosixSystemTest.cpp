// The Linux system services beyond the shared suite (tests/contract/): the program's
// directory, and termination signals: caught while watched, never ending the process once
// caught.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "platform/posix/PosixSystem.h"

namespace {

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

TEST(PosixSystem, SignalsAreCaughtAndKeptWhileWatched) {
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
}

// A request before the watch (the program starting) is kept for it; a burst of requests is
// one request; and none of them, nor one that comes once the watch is over (the program on
// its way out), ends the process: in a child, whose end says.
TEST(PosixSystem, RequestsAreKeptFromTheStartAndNoneEndsTheProcess) {
    const pid_t child = fork();
    if (child == 0) {
        platform::PosixSystem system;
        std::raise(SIGTERM);
        system.WatchTermination(true);
        const bool kept = system.TakeTerminationRequest();
        for (int i = 0; i < 50; ++i) std::raise(i % 2 ? SIGTERM : SIGINT);
        const bool once = system.TakeTerminationRequest() && !system.TakeTerminationRequest();
        std::raise(SIGHUP);
        system.WatchTermination(false);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::raise(signal);
        _exit(kept && once ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the early request lost, or a burst not one";
}

}  // namespace
