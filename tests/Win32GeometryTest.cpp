// The Windows display's decision that needs no window: which mode switches it asks for.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/Geometry.h"

namespace {

using platform::win32::ModeKind;

TEST(Win32Geometry, ModeFallsBackToTheDesktopDepthThenToScaling) {
    struct Case {
        const char* name;
        int desktopBits;
        std::vector<int> accepted;  // depths Windows takes
        ModeKind kind;
        std::vector<int> asked;
    } cases[] = {
        {"16-bit taken", 32, {16, 32}, ModeKind::Exact, {16}},
        {"16-bit refused", 32, {32}, ModeKind::DesktopDepth, {16, 32}},
        {"both refused", 32, {}, ModeKind::Scaled, {16, 32}},
        {"desktop already 16-bit, refused", 16, {}, ModeKind::Scaled, {16}},
        {"desktop depth unknown", 0, {}, ModeKind::Scaled, {16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> asked;
        const ModeKind kind = platform::win32::ChooseMode(16, c.desktopBits, [&](int bits) {
            asked.push_back(bits);
            for (int a : c.accepted)
                if (a == bits) return true;
            return false;
        });
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(asked, c.asked);
    }
}

}  // namespace
