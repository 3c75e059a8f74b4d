// The X error policy of the SDL driver, driven in-process with made-up errors: no X server is
// needed, as the handler Xlib would call is called directly.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/X11Errors.h"

// Last: Xlib's macros (None, Bool, ...) must not meet the code above.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

namespace x11 = platform::sdl::x11;

// Stands in for SDL's handler, which Xlib's own (print, exit) follows.
std::vector<int> chainedCodes;
extern "C" int SdlsHandler(Display*, XErrorEvent* e) {
    chainedCodes.push_back(e->error_code);
    return 0;
}
extern "C" int OuterHandler(Display*, XErrorEvent*) {
    return 0;
}

XErrorHandler Current() {
    const XErrorHandler now = XSetErrorHandler(nullptr);
    XSetErrorHandler(now);
    return now;
}

XErrorEvent Error(int code, int request) {
    XErrorEvent e{};
    e.type = 0;
    e.error_code = static_cast<unsigned char>(code);
    e.request_code = static_cast<unsigned char>(request);
    e.resourceid = 0x200004;
    return e;
}

class X11ErrorPolicy : public ::testing::Test {
  protected:
    void SetUp() override {
        XSetErrorHandler(OuterHandler);
        x11::BeginErrorPolicy("Tarnavel");
        XSetErrorHandler(SdlsHandler);  // SDL's video starts
        x11::InstallErrorPolicy("Tarnavel");
        policy_ = Current();
        chainedCodes.clear();
    }
    void TearDown() override {
        x11::EndErrorPolicy();
        XSetErrorHandler(nullptr);
    }
    // True if the error went on to SDL's handler.
    bool Chained(int code, int request) {
        chainedCodes.clear();
        XErrorEvent e = Error(code, request);
        policy_(nullptr, &e);
        return chainedCodes == std::vector<int>{code};
    }
    XErrorHandler policy_ = nullptr;
};

TEST_F(X11ErrorPolicy, WindowsGoneAfterTheEndBeganOrNotOursAreLetPassAllElseGoesToSdl) {
    struct Case {
        const char* name;
        int code, request;
        bool ending, tolerant, chained;
    };
    const Case cases[] = {
        {"frame window gone while running", BadWindow, X_TranslateCoords, false, false, true},
        {"drawable gone while running", BadDrawable, X_CopyArea, false, false, true},
        {"frame window gone while ending", BadWindow, X_TranslateCoords, true, false, false},
        {"window gone while ending", BadWindow, X_GetProperty, true, false, false},
        {"drawable gone while ending", BadDrawable, X_CopyArea, true, false, false},
        {"bad match while ending", BadMatch, X_SetInputFocus, true, false, true},
        {"bad value while ending", BadValue, X_ConfigureWindow, true, false, true},
        {"bad access while running", BadAccess, X_GrabButton, false, false, true},
        {"no memory while ending", BadAlloc, X_CreatePixmap, true, true, true},
        {"another's window gone while asked about", BadWindow, X_GetWindowAttributes, false, true,
         false},
        {"focus asked before the map", BadMatch, X_SetInputFocus, false, true, false},
        {"bad value while tolerant", BadValue, X_ConfigureWindow, false, true, true},
    };
    ASSERT_NE(policy_, SdlsHandler) << "the policy is not in front of SDL's handler";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x11::SetEnding(c.ending);
        x11::SetTolerant(c.tolerant);
        EXPECT_EQ(x11::Ending(), c.ending);
        EXPECT_EQ(Chained(c.code, c.request), c.chained);
    }
    x11::SetTolerant(false);
}

TEST_F(X11ErrorPolicy, EveryStartBeginsRunningAndTheEndPutsBackWhatWasThere) {
    x11::SetEnding(true);
    // Installed again over itself (a second start of SDL's video that found it in place):
    // it must not chain to itself, and the start is not an end.
    x11::InstallErrorPolicy("Tarnavel");
    EXPECT_FALSE(x11::Ending());
    EXPECT_EQ(Current(), policy_);
    EXPECT_TRUE(Chained(BadWindow, X_TranslateCoords));

    x11::EndErrorPolicy();
    EXPECT_EQ(Current(), OuterHandler) << "the handler before SDL's is not back";
    EXPECT_FALSE(x11::Ending());
}

}  // namespace
