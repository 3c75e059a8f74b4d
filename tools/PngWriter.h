// A PNG of one of the icon's pictures, for the desktop's icon theme: 8-bit RGBA in stored
// (uncompressed) deflate blocks, so no compression library is needed.
#pragma once

#include "IconBytes.h"
#include "IconPicture.h"

namespace icon {

// The pixels the .ico masks out are fully transparent black.
Bytes Png(const Picture& p, int size);

}  // namespace icon
