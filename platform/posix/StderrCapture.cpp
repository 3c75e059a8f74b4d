#include "platform/posix/StderrCapture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

std::atomic<int> realStderr{STDERR_FILENO};

}  // namespace

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    // In memory, not a pipe: a library that writes much must not block on a reader.
    memory_ = memfd_create("stderr", MFD_CLOEXEC);
    if (memory_ < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || dup2(memory_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        close(memory_);
        saved_ = memory_ = -1;
        return;
    }
    realStderr = saved_;
}

StderrCapture::~StderrCapture() {
    if (memory_ < 0) return;
    End();
    // Nothing went wrong: what the libraries said goes where they meant it to.
    char buffer[4096];
    ssize_t n;
    lseek(memory_, 0, SEEK_SET);
    while ((n = read(memory_, buffer, sizeof buffer)) > 0)
        if (write(STDERR_FILENO, buffer, static_cast<std::size_t>(n)) != n) break;
    close(memory_);
}

void StderrCapture::End() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    realStderr = STDERR_FILENO;
    close(saved_);
    saved_ = -1;
}

std::string StderrCapture::Take() {
    if (memory_ < 0) return {};
    End();
    std::string text;
    char buffer[4096];
    ssize_t n;
    lseek(memory_, 0, SEEK_SET);
    while (text.size() < 64 * 1024 && (n = read(memory_, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(memory_);
    memory_ = -1;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) return line;
        at = end + 1;
    }
    return {};
}

int RealStderr() {
    return realStderr;
}

}  // namespace platform
