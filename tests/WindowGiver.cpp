// A window of another program for a hack to draw in, as XScreenSaver's settings give their
// preview pane: made at the size asked, its buttons selected the way the daemon selects them
// on its own windows (so a hack that selects them too is refused), mapped; its id on stdout.
// Reading "destroy" on stdin destroys it; end of input ends the program.
// Usage: window_giver WIDTH HEIGHT
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <X11/Xlib.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_giver WIDTH HEIGHT\n");
        return 2;
    }
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "window_giver: cannot open the display\n");
        return 1;
    }
    const Window window =
        XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 10, std::atoi(argv[1]), std::atoi(argv[2]),
                            0, 0, BlackPixel(x, DefaultScreen(x)));
    XSelectInput(x, window, ButtonPressMask | ButtonReleaseMask);
    XMapWindow(x, window);
    XSync(x, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "destroy") {
            XDestroyWindow(x, window);
            XSync(x, False);
        }
    }
    XCloseDisplay(x);
    return 0;
}
