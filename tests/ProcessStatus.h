// Reads this process's own memory figures, for the soak runs and the benchmarks.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace tests {

// A field of /proc/self/status in kB ("VmRSS:" resident now, "VmHWM:" peak); -1 if absent.
inline long ProcessStatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

}  // namespace tests
