#include "platform/Backend.h"

#include <unistd.h>

#include <cstdio>

#include "platform/Error.h"

namespace platform {

namespace {
Backend* current = nullptr;
}

Backend& Current() {
    if (!current) throw BackendError("no display backend is running");
    return *current;
}

void SetCurrent(Backend* backend) {
    current = backend;
}

std::string Backend::ProgramDirectory() const {
    // The executable's own directory, not the working directory: the program finds
    // its files beside itself wherever it was started from.
    std::string path(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) throw BackendError("cannot find the program's own directory");
    path.resize(static_cast<std::size_t>(n));
    auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FormatErrorNumber(std::int32_t number) {
    char text[16];
    if (number < 0)
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(number));
    else
        std::snprintf(text, sizeof text, "%d", number);
    return text;
}

}  // namespace platform
