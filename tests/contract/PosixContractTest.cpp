// The POSIX system services through the shared suite.
#include <unistd.h>

#include "platform/posix/PosixSystem.h"
#include "tests/contract/SystemContract.h"

namespace {

class Posix {
  public:
    platform::System& System() { return system_; }
    bool PutClockAt(std::uint32_t) { return false; }
    void Wait(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

  private:
    platform::PosixSystem system_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, SystemContract, Posix);
