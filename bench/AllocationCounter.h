// Counts heap allocations made anywhere in the process (the program, libstdc++, SDL,
// FreeType, fontconfig): every benchmark that links this reports how many a pass makes.
#pragma once

#include <cstdint>

namespace bench {

// Allocations since the process started: malloc, calloc, realloc, the aligned kinds,
// and so every operator new.
std::uint64_t Allocations();

}  // namespace bench
