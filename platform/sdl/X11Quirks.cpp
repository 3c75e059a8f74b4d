#include "platform/sdl/X11Quirks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <SDL.h>
#include <SDL_syswm.h>  // last: on X11 it brings Xlib's macros (None, Bool, ...) along
#if !defined(SDL_VIDEO_DRIVER_X11)
#error "the SDL driver is built against an SDL with its X11 video driver"
#endif
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

namespace platform::sdl::x11 {

namespace {

struct XWindow {
    ::Display* display = nullptr;
    Window window = 0;
};

XWindow Find(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

// Asked of Xlib, not libXrandr: a query of libXrandr's on a server without the extension
// keeps memory it never frees.
bool HasRandr(::Display* display) {
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, "RANDR", &opcode, &event, &error);
}

}  // namespace

std::intptr_t WindowId(SDL_Window* window) {
    return static_cast<std::intptr_t>(Find(window).window);
}

bool WindowManagerRuns(SDL_Window* window) {
    ::Display* x = Find(window).display;
    if (!x) return true;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int bits = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const bool named = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                          &type, &bits, &count, &left, &data) == Success &&
                       data && count == 1;
    if (data) XFree(data);
    return named;
}

int ConnectionFd(SDL_Window* window) {
    const XWindow w = Find(window);
    if (w.display) return ConnectionNumber(w.display);
    return -1;
}

int ScreenDepth(SDL_Window* window) {
    const XWindow w = Find(window);
    XWindowAttributes attributes{};
    if (!w.display || !XGetWindowAttributes(w.display, w.window, &attributes)) return 0;
    return DefaultDepthOfScreen(attributes.screen);
}

void SetIcons(SDL_Window* window, const std::vector<IconImage>& images) {
    const XWindow w = Find(window);
    if (!w.display || images.empty()) return;
    std::vector<const IconImage*> order;
    for (const IconImage& image : images) order.push_back(&image);
    std::stable_sort(order.begin(), order.end(), [](const IconImage* a, const IconImage* b) {
        return a->argb.size() > b->argb.size();
    });
    // Format 32 properties travel as longs, whatever their width.
    std::vector<long> data;
    for (const IconImage* image : order) {
        data.push_back(image->width);
        data.push_back(image->height);
        for (std::uint32_t pixel : image->argb) data.push_back(static_cast<long>(pixel));
    }
    const Atom icon = XInternAtom(w.display, "_NET_WM_ICON", False);
    XChangeProperty(w.display, w.window, icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    XFlush(w.display);
}

bool NarrowToPrimaryMonitor(SDL_Window* window, int* x, int* y, int* width, int* height) {
    const XWindow w = Find(window);
    if (!w.display || !HasRandr(w.display)) return false;
    int major = 0, minor = 0;
    if (!XRRQueryVersion(w.display, &major, &minor) || major * 100 + minor < 105) return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(w.display, w.window, &attributes)) return false;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(w.display, attributes.root, True, &count);
    if (!monitors) return false;
    const XRRMonitorInfo* chosen = nullptr;
    if (count > 1) {
        chosen = &monitors[0];
        for (int i = 0; i < count; ++i)
            if (monitors[i].primary) chosen = &monitors[i];
    }
    // Only a screen split into monitors is narrowed; an output SDL saw as a display is not.
    const bool narrowed = chosen && chosen->x >= *x && chosen->y >= *y &&
                          chosen->x + chosen->width <= *x + *width &&
                          chosen->y + chosen->height <= *y + *height &&
                          (chosen->width < *width || chosen->height < *height);
    if (narrowed) {
        *x = chosen->x;
        *y = chosen->y;
        *width = chosen->width;
        *height = chosen->height;
    }
    XRRFreeMonitors(monitors);
    return narrowed;
}

bool ShownModeSize(SDL_Window* window, int x, int y, int* width, int* height) {
    const XWindow w = Find(window);
    if (!w.display || !HasRandr(w.display)) return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(w.display, w.window, &attributes)) return false;
    // The current resources: no probing of the outputs, which may take long.
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(w.display, attributes.root);
    if (!res) return false;
    bool found = false;
    for (int i = 0; i < res->ncrtc && !found; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(w.display, res, res->crtcs[i]);
        if (!info) continue;
        if (info->mode != None && info->x == x && info->y == y) {
            *width = static_cast<int>(info->width);
            *height = static_cast<int>(info->height);
            found = true;
        }
        XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(res);
    return found;
}

bool OnXwayland(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display) return false;
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(w.display, "XWAYLAND", &opcode, &event, &error)) return true;
    if (!HasRandr(w.display)) return false;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(w.display, DefaultRootWindow(w.display));
    if (!res) return false;
    bool named = false;
    for (int i = 0; i < res->noutput && !named; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(w.display, res, res->outputs[i]);
        if (!info) continue;
        named = std::strncmp(info->name, "XWAYLAND", 8) == 0;
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(res);
    return named;
}

int NamedScreen() {
    const char* display = std::getenv("DISPLAY");
    const char* colon = display ? std::strrchr(display, ':') : nullptr;
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::max(0, std::atoi(dot + 1)) : 0;
}

}  // namespace platform::sdl::x11
