// What ends a full-screen .scr: each message in turn, as Windows sends them to its window.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/Win32Saver.h"

namespace {

// One window message, its fields in the order SaverInput::Ends takes them.
struct Message {
    UINT id;
    WPARAM wParam;
    LPARAM lParam;
};

// Packs a position as mouse messages carry it: x in the low 16 bits, y in the high 16. A negative
// x such as -3 is stored as 0xFFFD, so the reader has to sign-extend each half to get it back.
LPARAM At(int x, int y) {
    return MAKELPARAM(x, y);
}

TEST(Win32Saver, EndsAtTheFirstTouch) {
    struct Case {
        const char* name;
        std::vector<Message> messages;
        int endsAt;  // index of the first message that ends it; -1: none does
    } cases[] = {
        {"a key", {{WM_KEYDOWN, VK_SPACE, 0}}, 0},
        {"a system key", {{WM_SYSKEYDOWN, VK_MENU, 0}}, 0},
        {"left button", {{WM_LBUTTONDOWN, 0, At(5, 5)}}, 0},
        {"right button", {{WM_RBUTTONDOWN, 0, 0}}, 0},
        {"middle button", {{WM_MBUTTONDOWN, 0, 0}}, 0},
        {"side button", {{WM_XBUTTONDOWN, 0, 0}}, 0},
        {"the first position is only noted", {{WM_MOUSEMOVE, 0, At(100, 100)}}, -1},
        {"4 pixels either way keep it",
         {{WM_MOUSEMOVE, 0, At(100, 100)},
          {WM_MOUSEMOVE, 0, At(104, 96)},
          {WM_MOUSEMOVE, 0, At(96, 104)},
          {WM_MOUSEMOVE, 0, At(102, 102)}},
         -1},
        {"5 across ends it", {{WM_MOUSEMOVE, 0, At(100, 100)}, {WM_MOUSEMOVE, 0, At(105, 100)}}, 1},
        {"5 down ends it", {{WM_MOUSEMOVE, 0, At(100, 100)}, {WM_MOUSEMOVE, 0, At(100, 95)}}, 1},
        {"from the first position, not the last",
         {{WM_MOUSEMOVE, 0, At(10, 10)},
          {WM_MOUSEMOVE, 0, At(13, 10)},
          {WM_MOUSEMOVE, 0, At(16, 10)}},
         2},
        {"negative coordinates (another monitor)",
         {{WM_MOUSEMOVE, 0, At(-3, 0)}, {WM_MOUSEMOVE, 0, At(-9, 0)}},
         1},
        {"losing the activation once had",
         {{WM_ACTIVATEAPP, TRUE, 0}, {WM_ACTIVATEAPP, FALSE, 0}},
         1},
        {"not had yet, nothing is lost", {{WM_ACTIVATEAPP, FALSE, 0}}, -1},
        {"paints and timers do nothing",
         {{WM_PAINT, 0, 0}, {WM_TIMER, 1, 0}, {WM_KEYUP, 0, 0}},
         -1},
    };
    // The "first position" case tells the two ways of measuring apart: x goes 10, 13, 16, so the
    // last step is only 3 from the one before but 6 from the first, past the 4 allowed.
    for (const Case& c : cases) {
        // A new input for each case, since the noted position and the activation carry over from
        // message to message.
        platform::win32::SaverInput input;
        int endsAt = -1;
        // Stops at the first message that ends it; the index stays -1 when the messages run out.
        for (std::size_t i = 0; i < c.messages.size() && endsAt < 0; ++i)
            if (input.Ends(c.messages[i].id, c.messages[i].wParam, c.messages[i].lParam))
                endsAt = static_cast<int>(i);
        EXPECT_EQ(endsAt, c.endsAt) << c.name;
    }
}

}  // namespace
