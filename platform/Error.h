// The one kind of failure the forms runtime and DirectDraw raise: an error number in the
// program's numbering (HRESULTs are negative, the runtime's own errors small positive
// numbers) and a message naming what failed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::runtime_error {
  public:
    Error(std::int32_t number, const std::string& description)
        : std::runtime_error(description), number_(number) {}

    std::int32_t Number() const { return number_; }
    std::string Description() const { return what(); }

  private:
    std::int32_t number_;
};

// "0x887601C2" for an HRESULT, "53" for a runtime error number.
std::string FormatErrorNumber(std::int32_t number);

}  // namespace platform
