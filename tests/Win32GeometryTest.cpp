// The Windows display's decisions that need no window: which mode switches it asks for, and
// which mode it gives the desktop back.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/win32/Geometry.h"

namespace {

using platform::win32::ModeKind;

// The program's depth is asked for first, then the desktop's, and scaling is left when both fail.
// With a 32-bit desktop that takes only 32, 16 is refused and 32 accepted, giving DesktopDepth. A
// desktop depth equal to 16, or unknown as 0, adds no second question.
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
        // Stands in for Windows and records each depth, so the order and number of the questions
        // are checked as well as the answer.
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

// The saved mode wins in every row but one: the note decides only where the saved and current
// modes are both 640x480 and the note names something else. A note that disagrees with a saved
// mode of another size is ignored, as in the row with 1280x1024.
TEST(Win32Geometry, TheDesktopGetsItsSavedModeBackNotTheOneFoundAtStart) {
    using platform::win32::ScreenMode;
    const ScreenMode full{1920, 1080, 32, 60}, wide{1024, 768, 16, 60}, ours{640, 480, 16, 60},
        other{1280, 1024, 32, 75};
    struct Case {
        const char* name;
        ScreenMode saved, now;
        std::optional<ScreenMode> noted;
        ScreenMode back;
    } cases[] = {
        {"a plain start", full, full, std::nullopt, full},
        {"left at 640x480 by another program", full, ours, std::nullopt, full},
        {"left at 640x480 by a killed run", full, ours, full, full},
        {"left so, and the saved mode followed the screen", ours, ours, wide, wide},
        {"a note, but the screen was set another way since", other, other, full, other},
        {"a note of the program's own mode", ours, ours, ours, ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::win32::DesktopMode(c.saved, c.now, c.noted, 640, 480), c.back);
    }
}

}  // namespace
