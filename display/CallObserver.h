// A watcher of the DirectDraw calls the program makes, installed only by tests and
// benchmarks: it sees every call with its arguments before the call acts, can make the call
// fail, and can make the blitter look busy. With none installed a call formats nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace dx7 {

class CallObserver {
  public:
    virtual ~CallObserver() = default;
    // `call` names the call and its arguments, e.g. "640x480.BltFast(170, 225, 300x600,
    // (0, 30, 300, 60), 0x10)"; surface calls start with the surface's size, and a primary's
    // with "primary". A non-zero result is an error number the call raises instead of acting.
    virtual std::int32_t OnCall(std::string_view name, std::string_view call) = 0;
    // Asked by a BltFast without DDBLTFAST_WAIT: whether the blitter is still busy.
    virtual bool BlitterBusy() { return false; }
};

// nullptr removes it. The observer must outlive its installation.
void SetCallObserver(CallObserver* observer);

}  // namespace dx7
