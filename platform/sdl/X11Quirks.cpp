/*
 * Asks the X server, over the connection SDL already holds, about modes, monitors, focus and
 * stacking, and nudges the window manager where SDL's own request got lost. Functions that take an
 * SDL window first resolve it with Find; a null display there means it is not on X11, and they
 * return a neutral answer. No answers are kept between calls: each one reads the server's state
 * anew. Requests to the manager go out as client messages to the root, and their effects come back
 * as property changes, which the event predicates recognise in SDL_SYSWMEVENT. WatchFront must
 * have enabled that event type, which SDL leaves off by default.
 */
#include "platform/sdl/X11Quirks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>  // last: on X11 it brings Xlib's macros (None, Bool, ...) along
#if !defined(SDL_VIDEO_DRIVER_X11)
#error "the SDL driver is built against an SDL with its X11 video driver"
#endif
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include "platform/sdl/X11Errors.h"

namespace platform::sdl::x11 {

namespace {

// Both members stay null or 0 when the window is not on X11. The display is SDL's own connection,
// borrowed: nothing here closes it.
struct XWindow {
    ::Display* display = nullptr;
    Window window = 0;
};

XWindow Find(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version to know which layout of the struct the caller was built with, so it
    // must be filled in before SDL_GetWindowWMInfo, which fails without it.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

// A window property of 32-bit items (windows, atoms) as longs, as Xlib hands them.
std::vector<unsigned long> Longs(::Display* x, Window w, const char* name, Atom type) {
    std::vector<unsigned long> out;
    // True looks the name up without creating it. If no client has ever named the atom, no window
    // can carry the property, and the empty result is already right.
    const Atom property = XInternAtom(x, name, True);
    if (property == None) return out;
    Atom actual = None;
    int bits = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so at most 4096 items are read. A property of a type
    // other than `type` comes back with a count of 0, and so as an empty list, like a missing one.
    if (XGetWindowProperty(x, w, property, 0, 4096, False, type, &actual, &bits, &count, &left,
                           &data) == Success &&
        data && bits == 32) {
        // On 64-bit systems each item fills eight bytes here although the property is 32 bits
        // wide; reading the buffer as 32-bit integers would take every item apart.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
}

bool FullScreen(::Display* x, Window w) {
    const Atom full = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", True);
    if (full == None) return false;
    const std::vector<unsigned long> state = Longs(x, w, "_NET_WM_STATE", XA_ATOM);
    return std::find(state.begin(), state.end(), full) != state.end();
}

// The child of the root that holds `w` (a window manager's frame, or `w` itself).
Window TopLevel(::Display* x, Window w, Window root) {
    // Climbs one parent a round. With root > frame > client, the first round moves from client to
    // frame, and the second finds the root as parent and returns the frame. The limit of 16 rounds
    // keeps the climb finite if the tree is changed meanwhile.
    for (int depth = 0; depth < 16; ++depth) {
        Window parent = 0, unused = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // The window may be gone by now. 0 is no window's id, so a caller that looks for it in the
        // stacking list finds nothing.
        if (!XQueryTree(x, w, &unused, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
    return 0;
}

// Asked of Xlib, not libXrandr: a query of libXrandr's on a server without the extension
// keeps memory it never frees.
bool HasRandr(::Display* display) {
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, "RANDR", &opcode, &event, &error);
}

// RandR 1.5, the first with monitors.
bool HasMonitors(::Display* display) {
    int major = 0, minor = 0;
    // Puts the version in one number: 1.5 gives 105 and passes, 1.4 gives 104 and does not.
    // HasRandr stands first, so the version is not asked of a server without the extension.
    return HasRandr(display) && XRRQueryVersion(display, &major, &minor) &&
           major * 100 + minor >= 105;
}

// Where each RandR output that shows a mode lies on the root; none without RandR.
std::vector<Rect> ShownOutputs(::Display* x, Window root) {
    std::vector<Rect> shown;
    if (!HasRandr(x)) return shown;
    // The current resources: no probing of the outputs, which may take long.
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(x, root);
    if (!res) return shown;
    // Goes by CRTCs, not by connectors: one CRTC that feeds two outputs with the same picture adds
    // a single rectangle.
    for (int i = 0; i < res->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(x, res, res->crtcs[i]);
        if (!info) continue;
        // A CRTC without a mode is switched off and shows no part of the root, so it must not
        // count as an output.
        if (info->mode != None)
            shown.push_back({info->x, info->y, info->x + static_cast<int>(info->width),
                             info->y + static_cast<int>(info->height)});
        XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(res);
    return shown;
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
    // One item is enough to know that the property is there. A property of another type yields a
    // count of 0 and is taken as no manager.
    const bool named = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                          &type, &bits, &count, &left, &data) == Success &&
                       data && count == 1;
    if (data) XFree(data);
    return named;
}

int ConnectionFd(SDL_Window* window) {
    const XWindow w = Find(window);
    // The descriptor stays Xlib's: wait on it, but neither read nor close it. Events Xlib has
    // already taken into its queue no longer make it readable.
    if (w.display) return ConnectionNumber(w.display);
    return -1;
}

int ScreenDepth(SDL_Window* window) {
    const XWindow w = Find(window);
    XWindowAttributes attributes{};
    if (!w.display || !XGetWindowAttributes(w.display, w.window, &attributes)) return 0;
    // The screen's default depth, not the window's: a window may have a visual of another depth
    // than the desktop's.
    return DefaultDepthOfScreen(attributes.screen);
}

void NotTransient(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display) return;
    XInternAtom(w.display, "_MOTIF_WM_HINTS", False);
    XDeleteProperty(w.display, w.window, XA_WM_TRANSIENT_FOR);
    // The deletion has no reply to wait for, so without the flush it could linger in Xlib's
    // buffer.
    XFlush(w.display);
}

void SetIcons(SDL_Window* window, const std::vector<IconImage>& images) {
    const XWindow w = Find(window);
    if (!w.display || images.empty()) return;
    // Sorts pointers, so the pixels are not copied and the caller's list keeps its order. The
    // stable sort leaves images of equal pixel count as they were given.
    std::vector<const IconImage*> order;
    for (const IconImage& image : images) order.push_back(&image);
    std::stable_sort(order.begin(), order.end(), [](const IconImage* a, const IconImage* b) {
        return a->argb.size() > b->argb.size();
    });
    // Format 32 properties travel as longs, whatever their width.
    std::vector<long> data;
    // Each image becomes its width, its height, then its pixels, one long apiece: 16 by 16 with
    // 256 pixels takes 258 entries. The images follow each other without a separator, so a reader
    // finds the next one from the width and height.
    for (const IconImage* image : order) {
        data.push_back(image->width);
        data.push_back(image->height);
        for (std::uint32_t pixel : image->argb) data.push_back(static_cast<long>(pixel));
    }
    const Atom icon = XInternAtom(w.display, "_NET_WM_ICON", False);
    // Replaces the whole property, including an icon SDL has set. The last argument counts items,
    // not bytes.
    XChangeProperty(w.display, w.window, icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    XFlush(w.display);
}

bool NarrowToPrimaryMonitor(SDL_Window* window, int* x, int* y, int* width, int* height) {
    const XWindow w = Find(window);
    if (!w.display || !HasMonitors(w.display)) return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(w.display, w.window, &attributes)) return false;
    int count = 0;
    // True asks for active monitors alone, so a monitor that shows nothing is not chosen.
    XRRMonitorInfo* monitors = XRRGetMonitors(w.display, attributes.root, True, &count);
    if (!monitors) return false;
    const XRRMonitorInfo* chosen = nullptr;
    // With a single monitor `chosen` stays null and the bounds are left alone. Among several, the
    // first stands in where none is marked primary.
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
    // Bounds of 3840x1080 at (0, 0) over two 1920x1080 monitors, the right one primary, become
    // 1920x1080 at (1920, 0). Had the bounds been the left 1920x1080 already, the primary would
    // end at 3840, beyond 1920, and they would stay as they are.
    if (narrowed) {
        *x = chosen->x;
        *y = chosen->y;
        *width = chosen->width;
        *height = chosen->height;
    }
    XRRFreeMonitors(monitors);
    return narrowed;
}

bool SplitScreen(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display || !HasMonitors(w.display)) return false;
    const Window root = DefaultRootWindow(w.display);
    int monitors = 0;
    if (XRRMonitorInfo* info = XRRGetMonitors(w.display, root, True, &monitors))
        XRRFreeMonitors(info);
    // One wide output divided into two monitors gives 2 > 1, a split screen; two outputs with a
    // monitor each give 2 > 2, which is none.
    return monitors > static_cast<int>(ShownOutputs(w.display, root).size());
}

OutputMode OutputModeAt(SDL_Window* window, int x, int y) {
    OutputMode found;
    const XWindow w = Find(window);
    if (!w.display || !HasRandr(w.display)) return found;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(w.display, DefaultRootWindow(w.display));
    if (!res) return found;
    // Stops at the first CRTC that matches; ids of RandR objects are never 0, so a set `crtc`
    // marks the find.
    for (int i = 0; i < res->ncrtc && !found.crtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(w.display, res, res->crtcs[i]);
        if (!info) continue;
        // The output's top left corner must be exactly (x, y); a point inside its area does not
        // match.
        if (info->mode != None && info->x == x && info->y == y)
            found = {res->crtcs[i],
                     info->mode,
                     x,
                     y,
                     static_cast<int>(info->width),
                     static_cast<int>(info->height),
                     info->rotation,
                     {info->outputs, info->outputs + info->noutput}};
        // The list of outputs belongs to `info`, which is why it was copied into `found` before
        // this.
        XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(res);
    return found;
}

void ShowOutputMode(SDL_Window* window, const OutputMode& mode) {
    const XWindow w = Find(window);
    if (!w.display || !mode.crtc) return;
    const Window root = DefaultRootWindow(w.display);
    XWindowAttributes screen{};
    // The server refuses a CRTC that reaches beyond the root. With the root at 1280x720, a
    // 1920x1080 mode at (0, 0) is therefore left unset; the root itself is not resized here.
    if (!XGetWindowAttributes(w.display, root, &screen) || mode.x + mode.width > screen.width ||
        mode.y + mode.height > screen.height)
        return;
    // Fetched right before the change: the request carries the configuration time of these
    // resources, and the server turns down one that is out of date.
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(w.display, root);
    if (!res) return;
    if (XRRCrtcInfo* now = XRRGetCrtcInfo(w.display, res, mode.crtc)) {
        // OutputMode keeps the ids as 64-bit integers so that its header needs no Xlib types;
        // RandR wants an array of its own type.
        std::vector<RROutput> outputs(mode.outputs.begin(), mode.outputs.end());
        if (now->mode != mode.mode)
            XRRSetCrtcConfig(w.display, res, mode.crtc, CurrentTime, mode.x, mode.y, mode.mode,
                             static_cast<Rotation>(mode.rotation), outputs.data(),
                             static_cast<int>(outputs.size()));
        XRRFreeCrtcInfo(now);
    }
    XRRFreeScreenResources(res);
}

bool OnXwayland(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display) return false;
    int opcode = 0, event = 0, error = 0;
    // The extension settles it at once where the server has it. Otherwise the names of the outputs
    // are looked at, which needs RandR.
    if (XQueryExtension(w.display, "XWAYLAND", &opcode, &event, &error)) return true;
    if (!HasRandr(w.display)) return false;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(w.display, DefaultRootWindow(w.display));
    if (!res) return false;
    bool named = false;
    for (int i = 0; i < res->noutput && !named; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(w.display, res, res->outputs[i]);
        if (!info) continue;
        // Compares the first eight characters, so XWAYLAND0 and XWAYLAND1 both match.
        named = std::strncmp(info->name, "XWAYLAND", 8) == 0;
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(res);
    return named;
}

// Works in root coordinates throughout: the window's rectangle is cut to the root, then to the
// outputs, then to one monitor, and moved back to the window's own origin at the end. `*area` is
// written on success alone.
bool ShownArea(SDL_Window* window, Rect* area) {
    const XWindow w = Find(window);
    XWindowAttributes attributes{};
    if (!w.display || !XGetWindowAttributes(w.display, w.window, &attributes)) return false;
    int left = 0, top = 0;
    Window child = 0;
    // The window's own x and y are relative to its parent, which may be a manager's frame, so its
    // place on the root has to be asked for.
    if (!XTranslateCoordinates(w.display, w.window, attributes.root, 0, 0, &left, &top, &child))
        return false;
    const Rect onRoot{left, top, left + attributes.width, top + attributes.height};
    XWindowAttributes root{};
    if (!XGetWindowAttributes(w.display, attributes.root, &root)) return false;
    Rect shown = Clip(onRoot, root.width, root.height);
    // Within the outputs, where RandR tells of them: a mode switch may leave the root larger.
    Rect outputs;
    // The outputs are joined into one rectangle.
    for (const Rect& output : ShownOutputs(w.display, attributes.root))
        outputs = Union(outputs, output);
    if (!outputs.Empty()) shown = Clip(shown, outputs);
    // One monitor of several: the picture whole on one.
    int count = 0;
    if (XRRMonitorInfo* monitors = HasMonitors(w.display)
                                       ? XRRGetMonitors(w.display, attributes.root, True, &count)
                                       : nullptr) {
        Rect chosen;
        long chosenSize = 0;
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            const Rect part = Clip(shown, Rect{m.x, m.y, m.x + m.width, m.y + m.height});
            const long size = long{part.right - part.left} * (part.bottom - part.top);
            // A larger part replaces a smaller one, but the primary monitor wins at any size and
            // ends the search. With 1500x1080 of the window on one monitor (1620000 pixels) and
            // 420x1080 on the primary (453600), the primary's part is taken. A primary the window
            // does not touch is passed over.
            if (part.Empty() || (size <= chosenSize && !m.primary)) continue;
            chosen = part;
            chosenSize = size;
            if (m.primary) break;
        }
        XRRFreeMonitors(monitors);
        if (!chosen.Empty()) shown = chosen;
    }
    // Subtracting the window's origin gives window coordinates. A 1920 wide window at x = -100 on
    // a 1920 wide root shows 0 to 1820 there, which is 100 to 1920 within the window.
    if (shown.Empty()) return false;
    *area = {shown.left - left, shown.top - top, shown.right - left, shown.bottom - top};
    return true;
}

void WatchFront(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display) return;
    XWindowAttributes root{};
    const Window rootWindow = DefaultRootWindow(w.display);
    if (!XGetWindowAttributes(w.display, rootWindow, &root)) return;
    // What SDL asked of the root stays asked.
    XSelectInput(w.display, rootWindow, root.your_event_mask | PropertyChangeMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool FocusNews(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& e = event.syswm.msg->msg.x11.event;
    if (e.type != PropertyNotify || e.xproperty.window != DefaultRootWindow(e.xany.display))
        return false;
    // Xlib keeps the atoms it was told: no round trip after the first.
    const Atom atom = e.xproperty.atom;
    // The stacking list counts too, since a window can be raised over ours without becoming the
    // active one. The event says merely that something changed; OtherInFront tells what holds now.
    return atom == XInternAtom(e.xany.display, "_NET_ACTIVE_WINDOW", False) ||
           atom == XInternAtom(e.xany.display, "_NET_CLIENT_LIST_STACKING", False);
}

bool GoesFromSight(const SDL_Event& event, SDL_Window* window) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& e = event.syswm.msg->msg.x11.event;
    const XWindow w = Find(window);
    if (!w.display || e.xany.window != w.window) return false;
    if (e.type == UnmapNotify) return true;
    // _NET_WM_STATE also changes for full screen, maximising and the like, so the event alone
    // proves nothing and the property is read below. That gives the state at the time of the call,
    // which may be newer than the event.
    if (e.type != PropertyNotify ||
        e.xproperty.atom != XInternAtom(w.display, "_NET_WM_STATE", False))
        return false;
    const Atom hidden = XInternAtom(w.display, "_NET_WM_STATE_HIDDEN", False);
    const std::vector<unsigned long> state = Longs(w.display, w.window, "_NET_WM_STATE", XA_ATOM);
    return std::find(state.begin(), state.end(), hidden) != state.end();
}

bool HoldsInputFocus(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(w.display, &focus, &revert);
    return focus == w.window;
}

bool FocusWithNobody(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(w.display, &focus, &revert);
    // None and PointerRoot are special values the server reports in place of a window id, so they
    // are compared apart from the root.
    return focus == None || focus == PointerRoot || focus == DefaultRootWindow(w.display);
}

std::uintptr_t ManagerOwner(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display) return 0;
    // Each screen has a manager selection of its own: WM_S0 for screen 0, WM_S1 for screen 1.
    const std::string name = "WM_S" + std::to_string(DefaultScreen(w.display));
    return XGetSelectionOwner(w.display, XInternAtom(w.display, name.c_str(), False));
}

// Tries the manager's word first, then the server's stacking order. In the second part both
// windows are traced up to children of the root, since the client list names the programs' windows
// while the stack holds the frames around them.
bool OtherInFront(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display) return false;
    const Window root = DefaultRootWindow(w.display);
    const std::vector<unsigned long> active =
        Longs(w.display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // An entry of 0 or the root means that no window is active, which does not put another in
    // front.
    if (!active.empty() && active[0] != 0 && active[0] != root && active[0] != w.window)
        return true;
    // One full screen above ours covers it, whoever is named active and has the focus. Above
    // as the server stacks the top-level windows (the managers' frames): the managers' own
    // lists may lag.
    SetTolerant(true);  // those windows are another client's, and may go meanwhile
    Window parent = 0, unused = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> stack;
    // XQueryTree lists children from bottom to top, so a later place in `stack` is a higher
    // window. The copy lets Xlib's list be freed at once.
    if (XQueryTree(w.display, root, &unused, &parent, &children, &count) && children)
        stack.assign(children, children + count);
    if (children) XFree(children);
    const auto ours = std::find(stack.begin(), stack.end(), TopLevel(w.display, w.window, root));
    bool covered = false;
    for (unsigned long client : Longs(w.display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        if (client == w.window || ours == stack.end()) continue;
        XWindowAttributes attributes{};
        // A client may have vanished since the list was written, and the call then fails. One that
        // is iconified can still carry the full screen state yet covers nothing, hence the test
        // for viewable.
        if (!XGetWindowAttributes(w.display, client, &attributes) ||
            attributes.map_state != IsViewable || !FullScreen(w.display, client))
            continue;
        const auto other = std::find(stack.begin(), stack.end(), TopLevel(w.display, client, root));
        // With a stack of panel, ours, other, ours is at 1 and the other at 2, so it covers us. A
        // window not found in the stack has no place to compare and is skipped.
        if (other != stack.end() && other > ours) covered = true;
    }
    // Makes the server finish what was sent, so that errors about vanished windows arrive while
    // they are still tolerated.
    XSync(w.display, False);
    SetTolerant(false);
    return covered;
}

bool AskFullScreenAgain(SDL_Window* window, bool on) {
    const XWindow w = Find(window);
    // Nothing is sent without a manager, as none would act on it, nor when the state is already
    // the wanted one.
    if (!w.display || !WindowManagerRuns(window) || FullScreen(w.display, w.window) == on)
        return false;
    XWindowAttributes attributes{};
    // The manager takes this message for mapped windows; one that is iconified or not yet mapped
    // is left alone, and false tells the caller that nothing was asked.
    if (!XGetWindowAttributes(w.display, w.window, &attributes) ||
        attributes.map_state != IsViewable)
        return false;
    // Zeroed so that the fields not set below, the second property among them, read as none.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.window;
    e.xclient.message_type = XInternAtom(w.display, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;  // add or remove
    e.xclient.data.l[1] =
        static_cast<long>(XInternAtom(w.display, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 1;  // from an application
    // Sent to the root with these masks, the message reaches the manager, which is the client that
    // selected them there. True below means asked, not granted: the change shows later in
    // _NET_WM_STATE.
    XSendEvent(w.display, attributes.root, False, SubstructureNotifyMask | SubstructureRedirectMask,
               &e);
    XFlush(w.display);
    return true;
}

void AskIconicAgain(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display || !WindowManagerRuns(window)) return;
    // The property's type is an atom of the same name, so one atom serves as both.
    const Atom wmState = XInternAtom(w.display, "WM_STATE", False);
    const std::vector<unsigned long> state = Longs(w.display, w.window, "WM_STATE", wmState);
    // The first item is the state. A window without the property has no such item and goes on to
    // be asked for.
    if (!state.empty() && state[0] == IconicState) return;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(w.display, w.window, &attributes)) return;
    XIconifyWindow(w.display, w.window, XScreenNumberOfScreen(attributes.screen));
    XFlush(w.display);
}

bool ManagerStarted(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& e = event.syswm.msg->msg.x11.event;
    // A manager that leaves may delete the property, which also raises an event; PropertyNewValue
    // lets through the writing of it alone, even when the value is the same as before.
    return e.type == PropertyNotify && e.xproperty.window == DefaultRootWindow(e.xany.display) &&
           e.xproperty.state == PropertyNewValue &&
           e.xproperty.atom == XInternAtom(e.xany.display, "_NET_SUPPORTING_WM_CHECK", False);
}

std::intptr_t MakeQuietWindow(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display) return 0;
    XSetWindowAttributes attributes{};
    // Property changes on this window have to be selected for, or the manager's answer written to
    // it would raise no event. The window is never mapped, so its size and place do not matter.
    attributes.event_mask = PropertyChangeMask;
    const Window quiet =
        XCreateWindow(w.display, DefaultRootWindow(w.display), 0, 0, 1, 1, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWEventMask, &attributes);
    return static_cast<std::intptr_t>(quiet);
}

// `window` serves to find the connection, so it must still exist and be on the display the quiet
// window was made on.
void DropQuietWindow(SDL_Window* window, std::intptr_t quiet) {
    const XWindow w = Find(window);
    if (!w.display || quiet == 0) return;
    XDestroyWindow(w.display, static_cast<Window>(quiet));
    XFlush(w.display);
}

bool AskForAnswer(SDL_Window* window, std::intptr_t quiet) {
    const XWindow w = Find(window);
    if (!w.display || quiet == 0 || !WindowManagerRuns(window)) return false;
    const Window root = DefaultRootWindow(w.display);
    const Atom request = XInternAtom(w.display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const std::vector<unsigned long> supported = Longs(w.display, root, "_NET_SUPPORTED", XA_ATOM);
    // A manager that does not list the request would leave the caller waiting for an event that
    // never comes.
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    // Names the quiet window, not the program's own: the answer is then a property change there,
    // which nothing else is likely to cause.
    e.xclient.window = static_cast<Window>(quiet);
    e.xclient.message_type = request;
    e.xclient.format = 32;
    XSendEvent(w.display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
    XFlush(w.display);
    return true;
}

bool IsAnswer(const SDL_Event& event, std::intptr_t quiet) {
    if (quiet == 0 || event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& e = event.syswm.msg->msg.x11.event;
    // The event carries no mark of the request it answers, so with two under way the first answer
    // cannot be told from the second.
    return e.type == PropertyNotify && e.xproperty.window == static_cast<Window>(quiet) &&
           e.xproperty.atom == XInternAtom(e.xany.display, "_NET_FRAME_EXTENTS", False);
}

void TakeInputFocus(SDL_Window* window) {
    const XWindow w = Find(window);
    if (!w.display) {
        SDL_SetWindowInputFocus(window);
        return;
    }
    SetTolerant(true);
    SDL_SetWindowInputFocus(window);
    // Setting the focus has no reply, and a refusal comes as an error some time later. The sync
    // brings it in before tolerance ends; without it the error would meet the ordinary handling.
    XSync(w.display, False);
    SetTolerant(false);
}

int NamedScreen() {
    const char* display = std::getenv("DISPLAY");
    // Searches from the last colon, since the host part may hold colons and dots of its own:
    // "my.host:0.1" leaves ":0.1" and gives 1, while "my.host:0" has no dot after the colon and
    // gives 0. Text that is no number also gives 0, and a negative one is raised to 0.
    const char* colon = display ? std::strrchr(display, ':') : nullptr;
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::max(0, std::atoi(dot + 1)) : 0;
}

}  // namespace platform::sdl::x11
