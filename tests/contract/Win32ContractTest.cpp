// The Win32 system services through the shared suite, under Wine on Linux.
#include <windows.h>

#include "platform/win32/Win32System.h"
#include "tests/contract/SystemContract.h"

namespace {

class Win32 {
  public:
    platform::System& System() { return system_; }
    bool PutClockAt(std::uint32_t) { return false; }
    void Wait(int ms) { Sleep(static_cast<DWORD>(ms)); }

  private:
    platform::win32::Win32System system_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, SystemContract, Win32);
