// Instruction counting under callgrind. Run the program with
//   valgrind --tool=callgrind --collect-atstart=no ...
// and every Count() leaves one dump, named after its case, holding exactly the
// instructions of its `passes` calls. Outside valgrind the requests do nothing, so the
// same code also runs as a quick check.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <valgrind/callgrind.h>

#include "bench/AllocationCounter.h"

namespace bench {

struct CountResult {
    std::uint64_t passes = 0;
    std::uint64_t allocations = 0;
};

// Runs `pass` `warmUp` times unrecorded, then `passes` times recorded, and dumps the
// record as "<name> <passes>". Prints "count <name> <passes> <allocations per pass>".
inline CountResult Count(const std::string& name, const std::function<void()>& pass, int warmUp,
                         int passes) {
    for (int i = 0; i < warmUp; ++i) pass();
    const std::uint64_t before = Allocations();
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < passes; ++i) pass();
    CALLGRIND_TOGGLE_COLLECT;
    const std::uint64_t allocations = Allocations() - before;
    const std::string label = name + " " + std::to_string(passes);
    CALLGRIND_DUMP_STATS_AT(label.c_str());
    std::printf("count %s %d %.3f\n", name.c_str(), passes,
                static_cast<double>(allocations) / passes);
    std::fflush(stdout);
    return {static_cast<std::uint64_t>(passes), allocations};
}

}  // namespace bench
