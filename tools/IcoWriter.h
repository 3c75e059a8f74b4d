// .ico files of the icon's pictures: the window icon's classic 16-colour images with an AND
// mask for the transparent corners, and the program file's 32-bit images with alpha.
#pragma once

#include <span>

#include "IconBytes.h"
#include "IconPicture.h"

namespace icon {

// One 4-bit image a layout, each at its layout's size.
Bytes ClassicIco(std::span<const Layout* const> layouts);
// One 32-bit image with alpha a size.
Bytes ArgbIco(std::span<const Sized> sizes);

}  // namespace icon
