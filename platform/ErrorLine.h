// The one line the program leaves when it ends on an error, composed in one place for every
// part that writes one: "Tarnavel: error: cannot open the display", "Tarnavel: run-time
// error '91': Object variable not set; after error '53': File not found: texture.bmp".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/System.h"

namespace platform {

// The error that was being handled when the reported one came; number 0: none.
struct PriorError {
    std::int32_t number = 0;
    std::string_view description;
};

// `number` 0: the error has none. No line break at the end; control characters and bytes that
// are not UTF-8 in any part are escaped (platform/Escape.h).
std::string ErrorLine(std::string_view program, System::Report kind, std::int32_t number,
                      std::string_view description, PriorError prior = {});

}  // namespace platform
