#include "platform/posix/PosixSystem.h"

#include "platform/Clock.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

namespace {

volatile std::sig_atomic_t terminationRequested = 0;
// The wake descriptor of the one system object that has one.
std::atomic<int> wakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnTerminationSignal(int) {
    const int fd = wakeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const int saved = errno;
        // Non-blocking: a counter that cannot grow already says as much.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
        errno = saved;
    }
    terminationRequested = 1;
}

[[noreturn]] void FailAccess(const std::string& path, int error) {
    throw FileError(FileError::Kind::Access, path, std::strerror(error));
}

}  // namespace

void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        if (::open("/dev/null", O_RDWR) < 0) return;
    }
}

std::string CheckLimits() {
    // As many descriptors as the program holds at once, beside those it was started with
    // (standard ones it was started without are opened, and counted, too).
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        // Those open below the limit take its room; a limit this low is counted through.
        int inUse = 3;
        const rlim_t counted = std::min<rlim_t>(files.rlim_cur, 4096);
        for (int fd = 3; fd < static_cast<int>(counted); ++fd)
            if (::fcntl(fd, F_GETFD) >= 0) ++inUse;
        const rlim_t needed = static_cast<rlim_t>(inUse + kOwnDescriptors);
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (files.rlim_cur < needed &&
            (files.rlim_max < needed || ::setrlimit(RLIMIT_NOFILE, &raised) != 0))
            return "too few file descriptors: the limit (ulimit -n) is " +
                   std::to_string(files.rlim_cur) + ", and the program needs " +
                   std::to_string(needed);
    }
    // Libraries' parsers (fontconfig's) recurse on the main thread's stack.
    rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
        stack.rlim_cur < kStackBytes) {
        rlimit raised = stack;
        raised.rlim_cur = std::min<rlim_t>(stack.rlim_max, kStackBytes);
        if (raised.rlim_cur < kStackBytes || ::setrlimit(RLIMIT_STACK, &raised) != 0)
            return "too small a stack: the limit (ulimit -s) is " +
                   std::to_string(stack.rlim_cur / 1024) + " KiB, and the program needs " +
                   std::to_string(kStackBytes / 1024) + " KiB";
    }
    return {};
}

namespace {

// Once caught, requests to end are caught until the process exits: one that comes during
// start-up waits for the program to take it, and a burst of them, or one that comes while the
// program gives the display back or after, must not kill it on its way out. Should the end
// hang, SIGKILL remains, and the mode guardian.
void CatchTermination() {
    static bool caught = false;
    if (std::exchange(caught, true)) return;
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A terminal closed under the program asks it to end like SIGTERM does.
    sigaction(SIGHUP, &sa, nullptr);
    // A display server that goes away must end the program with a word, not kill it
    // silently on the next write to its socket.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace

PosixSystem::PosixSystem() {
    int expected = -1;
    // One descriptor where a self-pipe takes two: the program must run on few.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ >= 0 && !wakeFd.compare_exchange_strong(expected, wake_)) {
        // Signals have one handler: only the first object's descriptor hears them.
        ::close(wake_);
        wake_ = -1;
    }
    CatchTermination();
}

PosixSystem::~PosixSystem() {
    WatchTermination(false);
    if (wake_ < 0) return;
    wakeFd.store(-1);
    ::close(wake_);
}

std::uint32_t PosixSystem::TicksMs() {
    // Time since boot, like the platform's tick: it starts large and wraps after 49.7 days of
    // uptime, not of the program's own life.
    return TicksFromNs(MonotonicNs());
}

std::string PosixSystem::ProgramDirectory() const {
    // The executable's own directory, not the working directory: the program finds its files
    // beside itself wherever it was started from, also through a symlink.
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) throw DriverError("cannot find the program's own directory");
    path.resize(static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<std::uint8_t> PosixSystem::ReadFile(const std::string& path, std::size_t maxBytes) {
    // Without waiting: opening a FIFO would otherwise block until a writer comes. What is not a
    // regular file is refused before any read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            throw FileError(FileError::Kind::NotFound, path, std::strerror(e));
        FailAccess(path, e);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) FailAccess(path, errno);
    if (!S_ISREG(st.st_mode)) throw FileError(FileError::Kind::Access, path, "not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        throw FileError(FileError::Kind::TooLarge, path,
                        "file too large (" + std::to_string(st.st_size) + " bytes)");
    std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailAccess(path, errno);
        if (n == 0) break;  // shrank while being read
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    return data;
}

void PosixSystem::WatchTermination(bool on) {
    if (on == watching_) return;
    watching_ = on;
    // Taken or not, the run is over: what came stays unanswered.
    if (!on) {
        terminationRequested = 0;
        DrainWake();
    }
}

void PosixSystem::DrainWake() {
    if (wake_ < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
}

bool PosixSystem::TakeTerminationRequest() {
    // The handler counts before it sets the flag, so no count outlives a clear flag (which
    // would wake every wait); and no system call while nothing came.
    if (!terminationRequested) return false;
    terminationRequested = 0;
    DrainWake();
    return true;
}
void PosixSystem::ReportError(const std::string& line, Report) {
    // A terminal or a log is where a Linux program's words go, whatever their kind.
    std::fprintf(stderr, "%s\n", line.c_str());
    if (show_) show_(line);
}

}  // namespace platform
