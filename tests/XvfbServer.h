// An X server of a test's own (Xvfb), and the programs a test leaves running beside it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tests {

// How long the server gets to take connections. Only a bound on waiting.
constexpr auto kXvfbPatience = std::chrono::seconds(10);

inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

inline std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// A program left running in the background until this goes out of scope.
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    bool Start(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions) {
        std::vector<char*> argv = Argv(args);
        return posix_spawnp(&pid_, argv[0], actions, nullptr, argv.data(), environ) == 0;
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // A server that misses the request (it came while it was still starting) would hold
        // the test until ctest's own limit: it gets a few seconds, then is killed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            usleep(10'000);
        }
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// An X server of the test's own. With -displayfd it picks a free display number itself and
// writes it once it takes connections, so tests running side by side never race for one.
// TARNAVEL_XVFB_DISPLAYS ("61-69") keeps it to those numbers, on a machine shared out so.
class Xvfb {
  public:
    explicit Xvfb(const std::string& screen, const std::vector<std::string>& more = {}) {
        const char* range = std::getenv("TARNAVEL_XVFB_DISPLAYS");
        int first = -1, last = -1;
        if (!range || std::sscanf(range, "%d-%d", &first, &last) != 2) {
            Start("", screen, more);
            return;
        }
        for (int n = first; n <= last && display_.empty(); ++n) {
            // A taken number makes the server end at once.
            if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) continue;
            Start(":" + std::to_string(n), screen, more);
        }
    }

    // Empty if the server did not come up.
    const std::string& Display() const { return display_; }

  private:
    void Start(const std::string& number, const std::string& screen,
               const std::vector<std::string>& more) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args{"Xvfb"};
        if (!number.empty()) args.push_back(number);
        for (const std::string& a : {std::string("-displayfd"), std::to_string(fds[1]),
                                     std::string("-screen"), std::string("0"), screen})
            args.push_back(a);
        args.insert(args.end(), more.begin(), more.end());
        for (const char* a : {"-nolisten", "tcp", "-noreset"}) args.push_back(a);
        server_.Stop();
        const bool started = server_.Start(args, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + kXvfbPatience;
        while (started && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1) break;  // the server ended
            if (c == '\n') {
                display_ = ":" + got;
                break;
            }
            got += c;
        }
        close(fds[0]);
    }

    Child server_;
    std::string display_;
};

}  // namespace tests
