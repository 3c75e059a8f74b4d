/*
 * Turns a screensaver's start arguments into one request, or into an error text beside a default
 * request. ReadHackArgs walks the whole list and a later window argument replaces an earlier one,
 * while ReadScrArgs looks at the first argument and takes at most a handle from the second. Both
 * hand window numbers to ParseId, which reports failure as an empty optional so that each caller
 * can word its own error or fall back.
 */
#include "app/SaverArgs.h"

#include <cctype>
#include <cstdint>
#include <optional>

#include "app/SettingsArgs.h"

namespace {

using Kind = platform::SaverRequest::Kind;

// A non-zero number of at most 32 bits (what X ids and Windows handles passed as text are),
// decimal, or hex after 0x where `hex` allows.
std::optional<std::uint64_t> ParseId(std::string_view text, bool hex) {
    int base = 10;
    if (hex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // The prefix is already gone, so ten characters fit the largest decimal id, 4294967295. Ten
    // hex digits are 40 bits, so the 64-bit sum below cannot overflow before the range check. A
    // bare "0x" keeps base 10 and fails at the "x".
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
    }
    if (value == 0 || value > 0xFFFFFFFFu) return std::nullopt;
    return value;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

}  // namespace

SaverArgs ReadHackArgs(std::span<char* const> args, const char* environmentWindow) {
    SaverArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") break;
        // Skips the value too, so in "--text -root" the second word is text to show and not a
        // request.
        if (TakesValue(arg, platform::Console::Options::Posix)) {
            ++i;
        } else if (arg == "-root" || arg == "--root") {
            out.request = {Kind::GivenWindow, 0};
            // Unset leaves window 0, the root. A variable that is set but empty goes on to ParseId
            // and is an error.
            if (!environmentWindow) continue;
            const auto id = ParseId(environmentWindow, true);
            if (!id)
                return {{}, "XSCREENSAVER_WINDOW is not a window id: " + Quoted(environmentWindow)};
            out.request.window = *id;
        } else if (arg == "-window-id" || arg == "--window-id") {
            if (i + 1 == args.size()) return {{}, std::string(arg) + " needs a window id"};
            const std::string_view value = args[++i];
            const auto id = ParseId(value, true);
            if (!id) return {{}, std::string(arg) + ": " + Quoted(value) + " is not a window id"};
            out.request = {Kind::GivenWindow, *id};
        }
        // -fps: the rate line is always shown.
    }
    return out;
}

bool IsScrName(std::string_view path) {
    // Without this, the subtraction below would wrap round for a short name and substr would
    // throw.
    if (path.size() < 4) return false;
    const std::string_view end = path.substr(path.size() - 4);
    return end[0] == '.' && std::tolower(static_cast<unsigned char>(end[1])) == 's' &&
           std::tolower(static_cast<unsigned char>(end[2])) == 'c' &&
           std::tolower(static_cast<unsigned char>(end[3])) == 'r';
}

SaverArgs ReadScrArgs(std::span<char* const> args) {
    if (args.empty()) return {{Kind::Settings, 0}, {}};
    const std::string_view arg = args[0];
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return {{Kind::Settings, 0}, {}};
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
    // The handle after ":" in the same argument, or as the next one.
    std::string_view handle;
    if (arg.size() > 2) {
        // A longer word is not taken for its first letter: "/settings" has "t" here and opens the
        // settings, not the full screen.
        if (arg[2] != ':') return {{Kind::Settings, 0}, {}};
        handle = arg.substr(3);
    } else if (args.size() > 1) {
        handle = args[1];
    }
    // Parsed before the letter is known, since a bad handle matters to "p" alone: "/c:abc" still
    // opens the settings, with window 0.
    const auto id = ParseId(handle, false);
    switch (letter) {
        case 's':
            return {{Kind::FullScreen, 0}, {}};
        case 'a':
            return {{Kind::Quiet, 0}, {}};
        case 'c':
            return {{Kind::Settings, id.value_or(0)}, {}};
        case 'p':
            if (!id)
                return {{},
                        handle.empty() ? std::string("/p needs the handle of the window to draw in")
                                       : "/p: " + Quoted(handle) + " is not a window handle"};
            return {{Kind::Preview, *id}, {}};
        default:
            return {{Kind::Settings, 0}, {}};
    }
}
