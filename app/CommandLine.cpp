#include "app/CommandLine.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ErrorLine.h"

namespace {

constexpr char kVersion[] = "Tarnavel " TARNAVEL_VERSION "\n";

constexpr char kHelp[] =
    "Usage: tarnavel [--help | --version | -root | -window-id ID] [-fps]\n"
    "A full-screen banner animation: it takes the display at 640 x 480 in 16-bit colour\n"
    "and shows a banner text with an animated strip playing inside its letters.\n"
    "A mouse click ends it (so do closing its window, Ctrl+C and SIGTERM).\n"
    "\n"
    "The strip is texture.bmp in the program's own directory, the one that holds the\n"
    "program file (the tarnavel on the PATH links there), read at start and after\n"
    "every loss of the display.\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the release and exit\n"
    "\n"
    "As an XScreenSaver hack (X11 only) it draws in a window it is given, at that\n"
    "window's size, switching no mode, and ends on SIGTERM or when the window goes:\n"
    "  -root, --root   in the window XSCREENSAVER_WINDOW names (decimal or 0x hex),\n"
    "                  else on the root window\n"
    "  -window-id ID, --window-id ID\n"
    "                  in window ID (decimal or 0x hex)\n"
    "  -fps, --fps     accepted; the frame rate is always shown\n"
    "Any other argument is ignored.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY          the X server to show on\n"
    "  XSCREENSAVER_WINDOW\n"
    "                   the window -root draws in\n"
    "  WAYLAND_DISPLAY  the Wayland compositor to show on, where one runs\n"
    "  SDL_VIDEODRIVER  the SDL video driver to use (x11, wayland, kmsdrm, ...)\n";

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv, std::FILE* out) {
    const char* text = nullptr;
    for (int i = 1; i < argc && !text; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "--help") text = kHelp;
        if (arg == "--version") text = kVersion;
    }
    if (!text) return std::nullopt;
    // A full disk or a closed pipe must not pass for a printed answer.
    if (std::fputs(text, out) < 0 || std::fflush(out) != 0) {
        const std::string reason = std::strerror(errno);
        const std::string what = text == kHelp ? "help" : "version";
        std::fprintf(stderr, "%s\n",
                     platform::ErrorLine("Tarnavel", platform::System::Report::Failure, 0,
                                         "cannot write the " + what + " text: " + reason)
                         .c_str());
        return 1;
    }
    return 0;
}
