// The display and events drivers on the Win32 API: one borderless popup window, the display
// mode through ChangeDisplaySettingsEx, exclusive use that follows the application's
// activation, frames presented from DIB sections with GDI, paced by a clock at the
// mode's refresh.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Activity.h"
#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/Pacer.h"
#include "platform/win32/DibPresenter.h"
#include "platform/win32/Geometry.h"
#include "platform/win32/Win32Icon.h"
#include "platform/win32/Win32Saver.h"

struct HWND__;
struct HDC__;

namespace platform::win32 {

class Win32Display final : public Display, public Events {
  public:
    // `wake` is an event handle that ends WaitForEvent while signalled (the system driver's
    // request to end). Throws DriverError when the pacing timer cannot be made.
    explicit Win32Display(void* wake);
    ~Win32Display() override;
    Win32Display(const Win32Display&) = delete;
    Win32Display& operator=(const Win32Display&) = delete;

    // ---- Display: what the contract's calls ask of the driver without checks -------
    std::intptr_t WindowHandle() const override;
    PixelFormat Format() const override { return kRgb565; }
    int RefreshRateHz() const override { return refreshHz_; }
    bool PresentPending() const override;
    std::uint32_t PresentCount() const override;
    bool Active() const override { return activity_.Active(); }
    std::uint32_t LossCount() const override { return activity_.LossCount(); }

    // ---- Events -------------------------------------------------------------------
    bool Poll(Event& event) override;
    void WaitForEvent(int timeoutMs) override;

    // As a screensaver (before CreateWindow): over every monitor or in a preview pane, no
    // mode switch, the frame scaled; a full-screen one ends at the first touch.
    void ServeAsSaver(const SaverRequest& request) { saver_ = request; }

    // Before a message box: the desktop's mode back and the window out of the way.
    void GiveBack();
    const std::string& Caption() const { return desc_.caption; }

    // The window class's procedure; hands this window's messages to OnMessage.
    static std::intptr_t __stdcall WindowProc(HWND__* window, unsigned message,
                                              std::uintptr_t wParam, std::intptr_t lParam);

  private:
    // ---- Display: the driver's work, once the contract's checks have passed ---------
    void DoCreateWindow(const WindowDesc& desc) override;
    void DoShowWindow() override;
    void DoSetExclusive(bool exclusive) override;
    void DoSetDisplayMode(int width, int height, int bitsPerPixel) override;
    void DoRestoreDisplayMode() override;
    void DoPresent(const FrameView& frame, const PresentOptions& options) override;

    std::intptr_t OnMessage(HWND__* window, unsigned message, std::uintptr_t wParam,
                            std::intptr_t lParam);
    void Push(Event event);
    void Pump();
    void UpdateActive();
    void GoAway();
    void ComeBack();
    void ApplyMode();
    void PutDesktopModeBack();
    void CoverScreen();
    void ReadScreen();
    // A preview fills its pane, which the settings dialog may resize at any time.
    void FollowParent();
    void WaitForShown();
    void MeasureDwm();

    HWND__* window_ = nullptr;
    HDC__* windowDc_ = nullptr;  // the class's own DC, kept for the window's life
    DibPresenter dib_;
    WindowIcons icons_;
    bool sessionNotices_ = false;
    WindowDesc desc_;
    long style_ = 0;

    std::wstring device_;  // the display device of the window's monitor
    ScreenMode desktop_;   // the mode to give back (none yet), noted while ours is held
    bool exclusive_ = false;
    bool modeWanted_ = false;
    int wantedWidth_ = 0, wantedHeight_ = 0, wantedBits_ = 0;
    ModeKind mode_ = ModeKind::Desktop;
    int screenLeft_ = 0, screenTop_ = 0, screenWidth_ = 0, screenHeight_ = 0;
    int refreshHz_ = 0;

    bool shown_ = false;
    bool appActive_ = false;
    bool locked_ = false;
    bool suspended_ = false;
    bool displayChanged_ = false;
    Activity activity_;
    bool buttonDown_ = false;

    SaverRequest saver_;
    SaverInput saverInput_;

    std::array<Event, 64> queue_{};
    std::size_t queueHead_ = 0, queueCount_ = 0;

    void* wake_ = nullptr;
    void* timer_ = nullptr;
    bool raisedTimerResolution_ = false;
    Pacer pacer_;
    std::uint32_t presents_ = 0;
    bool dwmPaces_ = false;
    void* dwmapi_ = nullptr;
    long(__stdcall* dwmFlush_)() = nullptr;
};

}  // namespace platform::win32
