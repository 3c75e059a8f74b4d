/*
 * Picks out a help or version request, which main has answered before it reads settings or opens a
 * host. CommandLineAnswer only chooses one of the constant texts and writes nothing;
 * HandleCommandLine prints the choice through the console and turns the outcome into an exit
 * status. An empty optional lets main carry on, while a set one, even holding 0, makes it return.
 */
#include "app/CommandLine.h"

#include <string>
#include <string_view>

#include "app/SettingsArgs.h"
#include "platform/ErrorLine.h"

namespace {

using Options = platform::Console::Options;

// TARNAVEL_VERSION has to expand to a string literal, since the three pieces are joined at compile
// time.
constexpr char kVersion[] = "Tarnavel " TARNAVEL_VERSION "\n";

// The 295 pixels are vb::kBannerTextRoom written out by hand, the banner's width of 300 less the
// text's offset of 5; a change there needs the same change here and in kWindowsHelp.
constexpr char kHelp[] =
    "Usage: tarnavel [--help | --version | -root | -window-id ID] [-fps]\n"
    "                [--text TEXT] [--texture FILE]\n"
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
    "  --text TEXT\n"
    "             show TEXT in the banner and after \"Visit my site at\" instead of\n"
    "             www.example.com: UTF-8 with no control characters, at most 295\n"
    "             pixels wide in the banner's face (some 18 lower-case letters or\n"
    "             15 capitals); anything else is refused before the display is used\n"
    "  --texture FILE\n"
    "             read the strip from FILE (a BMP) instead of texture.bmp, at start\n"
    "             and after every loss of the display\n"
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
    "  SDL_VIDEODRIVER  the SDL video driver to use (x11, wayland, kmsdrm, ...)\n"
    "  TARNAVEL_NO_MESSAGE_BOX\n"
    "                   when set, a failure goes to standard error alone, even where\n"
    "                   that is not a terminal (else a message box shows it too)\n";

// Leaves out -root and -window-id, because main reads the hack's arguments only in builds for
// other systems.
constexpr char kWindowsHelp[] =
    "Usage: tarnavel [--help | /? | --version] [--text TEXT] [--texture FILE]\n"
    "A full-screen banner animation: it takes the screen at 640 x 480 in 16-bit\n"
    "colour and shows a banner text with an animated strip playing inside its\n"
    "letters. A mouse click ends it; so do closing its window and Ctrl+C in the\n"
    "console it was started from.\n"
    "\n"
    "The strip is texture.bmp in the program's own folder, the one that holds\n"
    "tarnavel.exe (not the working folder), read at start and after every loss of\n"
    "the screen.\n"
    "\n"
    "Options:\n"
    "  --help, /?  show this help and exit (so do -?, /help and -h)\n"
    "  --version   show the release and exit\n"
    "  --text TEXT show TEXT in the banner and after \"Visit my site at\" instead\n"
    "              of www.example.com: no control characters, at most 295 pixels\n"
    "              wide in the banner's face (some 18 lower-case letters or 15\n"
    "              capitals)\n"
    "  --texture FILE\n"
    "              read the strip from FILE (a BMP) instead of texture.bmp\n"
    "The option names match in any case; they win over the screensaver's settings\n"
    "(its /c dialog). Any other argument is ignored.\n";

bool AsksForHelp(std::string_view arg, Options options) {
    if (SameName(arg, "--help", options)) return true;
    // "/?" and "-?" hold no letters, so a plain comparison is enough for them, while the spelled
    // names go through SameName under the caller's conventions.
    return options == Options::Windows &&
           (arg == "/?" || arg == "-?" || SameName(arg, "/help", options) ||
            SameName(arg, "-h", options));
}

}  // namespace

// The scan runs left to right from argv[1], so "--version --help" gives kVersion. The result
// points to a constant array and must not be freed.
const char* CommandLineAnswer(int argc, char** argv, Options options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        // Steps over the option's value, so in "--text --help" the second word is text to show and
        // not a request, and in "--text --" it does not end the scan. When the value is missing, i
        // moves past argc and the loop simply ends.
        if (TakesValue(arg, options)) {
            ++i;
            continue;
        }
        if (AsksForHelp(arg, options)) return options == Options::Windows ? kWindowsHelp : kHelp;
        if (SameName(arg, "--version", options)) return kVersion;
    }
    return nullptr;
}

std::optional<int> HandleCommandLine(int argc, char** argv, platform::Console& console) {
    const char* text = CommandLineAnswer(argc, argv, console.Style());
    if (!text) return std::nullopt;
    // A full disk or a closed pipe must not pass for a printed answer.
    const std::string fault = console.Answer(text);
    if (fault.empty()) return 0;
    // Compares addresses, not characters; this works because CommandLineAnswer returns the
    // kVersion array itself and never a copy.
    const std::string what = text == kVersion ? "version" : "help";
    console.Fail(platform::ErrorLine("Tarnavel", platform::System::Report::Failure, 0,
                                     "cannot write the " + what + " text: " + fault));
    // A status and not nullopt, so main exits with a failure instead of going on to start the
    // animation.
    return 1;
}
