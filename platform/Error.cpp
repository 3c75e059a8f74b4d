/*
 * Writes an error number as text, in hexadecimal when negative and in decimal otherwise.
 */
#include "platform/Error.h"

#include <cstdio>

namespace platform {

std::string FormatErrorNumber(std::int32_t number) {
    // Holds the longest results, 0xFFFFFFFF and 2147483647, with their terminator.
    char text[16];
    if (number < 0)
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(number));
    else
        std::snprintf(text, sizeof text, "%d", number);
    return text;
}

}  // namespace platform
