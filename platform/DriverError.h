// The one failure a driver raises: the system refused a request. The DirectDraw layer and
// the forms runtime turn it into the program's error numbers.
#pragma once

#include <stdexcept>

namespace platform {

class DriverError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform
