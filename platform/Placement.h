// Where a frame goes on a target of another size: the largest size of the frame's aspect that
// fits, centred; what is left over is black bars. Every presenter that scales asks here, so
// they all put the frame on the same pixels.
#pragma once

#include <array>

#include "platform/Rect.h"

namespace platform {

// The frame's rectangle in the target; a frame of the target's own size covers it exactly.
// Empty when either size is not positive.
Rect PlaceFrame(int frameWidth, int frameHeight, int targetWidth, int targetHeight);

// The bars `placed` leaves in the target (none, two or four): top, bottom, left, right.
// Returns how many.
int Bars(const Rect& placed, int targetWidth, int targetHeight, std::array<Rect, 4>& bars);

}  // namespace platform
