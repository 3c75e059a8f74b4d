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
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0) return;
    // In memory, not a pipe: a library that writes much must not block on a reader. Opened
    // in the place of standard error, so the capture holds one descriptor more, not two:
    // the program must start on few.
    close(STDERR_FILENO);
    const int memory = memfd_create("stderr", 0);
    if (memory != STDERR_FILENO) {
        if (memory >= 0) close(memory);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        return;
    }
    realStderr = saved_;
}

StderrCapture::~StderrCapture() {
    // Nothing went wrong: what the libraries said goes where they meant it to.
    const std::string text = End();
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
}

std::string StderrCapture::End() {
    if (saved_ < 0) return {};
    std::fflush(stderr);
    std::string text;
    char buffer[4096];
    ssize_t n;
    lseek(STDERR_FILENO, 0, SEEK_SET);
    while (text.size() < 64 * 1024 && (n = read(STDERR_FILENO, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    dup2(saved_, STDERR_FILENO);
    realStderr = STDERR_FILENO;
    close(saved_);
    saved_ = -1;
    return text;
}

std::string StderrCapture::Take() {
    const std::string text = End();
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
