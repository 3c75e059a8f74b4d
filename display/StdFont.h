// The standard font object: a name and a size in points, handed to a surface
// through its IFont interface. The surface resolves it to a real font.
#pragma once

#include <string>

namespace stdole {

struct StdFont {
    std::string Name;
    double Size = 0;  // points
};

using IFont = StdFont;

}  // namespace stdole
