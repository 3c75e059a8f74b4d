/*
 * Keeps one unowned, process-wide pointer to the drivers, which Current checks for null before
 * dereferencing.
 */
#include "platform/Platform.h"

namespace platform {

namespace {
const Drivers* current = nullptr;
}

const Drivers& Current() {
    if (!current) throw DriverError("no platform drivers are running");
    return *current;
}

void SetCurrent(const Drivers* drivers) {
    current = drivers;
}

}  // namespace platform
