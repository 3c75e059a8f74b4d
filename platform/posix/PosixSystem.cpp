#include "platform/posix/PosixSystem.h"

#include "platform/Clock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

volatile std::sig_atomic_t terminationRequested = 0;
// The write end of the self-pipe of the one system object that has one.
std::atomic<int> wakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnTerminationSignal(int) {
    const int fd = wakeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const int saved = errno;
        // Non-blocking: a full pipe already says as much.
        [[maybe_unused]] const ssize_t n = ::write(fd, "t", 1);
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

PosixSystem::PosixSystem() {
    int expected = -1;
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
    } else if (!wakeFd.compare_exchange_strong(expected, wake_[1])) {
        // Signals have one handler: only the first object's pipe hears them.
        ::close(wake_[0]);
        ::close(wake_[1]);
        wake_[0] = wake_[1] = -1;
    }
}

PosixSystem::~PosixSystem() {
    WatchTermination(false);
    if (wake_[1] < 0) return;
    wakeFd.store(-1);
    ::close(wake_[0]);
    ::close(wake_[1]);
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
    if (on) {
        DrainWake();
        terminationRequested = 0;
        struct sigaction sa {};
        sa.sa_handler = OnTerminationSignal;
        sigemptyset(&sa.sa_mask);
        // A second signal kills the process the usual way, should shutdown hang.
        sa.sa_flags = SA_RESETHAND;
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
        // A terminal closed under the program asks it to end like SIGTERM does.
        sigaction(SIGHUP, &sa, &oldHup_);
        // A display server that goes away must end the program with a word, not kill it
        // silently on the next write to its socket.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &oldPipe_);
    } else {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGHUP, &oldHup_, nullptr);
        sigaction(SIGPIPE, &oldPipe_, nullptr);
    }
}

void PosixSystem::DrainWake() {
    char bytes[64];
    if (wake_[0] >= 0)
        while (::read(wake_[0], bytes, sizeof bytes) > 0) {
        }
}

bool PosixSystem::TakeTerminationRequest() {
    // The handler writes its byte before it sets the flag, so no byte outlives a clear flag
    // (which would wake every wait); and no system call while nothing came.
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
