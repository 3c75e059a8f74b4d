// Which text the command line asks for under each system's conventions, and what the Windows
// help speaks of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

using Options = platform::Console::Options;

// kNone stands for a null return: the arguments asked for neither text.
enum Answer { kNone, kHelp, kVersion };

// Takes `args` by value because argv needs writable char pointers; the copies live until the call
// returns. With {"/?"} argc is 2: the program name, then the argument. No null pointer ends this
// argv, so argc alone bounds it.
Answer Asked(std::vector<std::string> args, Options options) {
    std::vector<char*> argv{const_cast<char*>("tarnavel")};
    for (auto& arg : args) argv.push_back(arg.data());
    const char* text = CommandLineAnswer(static_cast<int>(argv.size()), argv.data(), options);
    if (!text) return kNone;
    // Only the opening "Usage:" is checked, so any other non-null text counts as the version.
    return std::string(text).starts_with("Usage:") ? kHelp : kVersion;
}

// The first recognised option decides, and unknown ones are passed over: {"/?", "--version"} gives
// the version under Posix, which skips "/?", but the help under Windows. After "--" nothing counts
// as an option.
TEST(CommandLineAnswer, WindowsAsksForHelpItsOwnWays) {
    struct Case {
        std::vector<std::string> args;
        Answer posix, windows;
    } cases[] = {
        {{"--help"}, kHelp, kHelp},
        {{"--version"}, kVersion, kVersion},
        {{"/?"}, kNone, kHelp},
        {{"-?"}, kNone, kHelp},
        {{"/help"}, kNone, kHelp},
        {{"-h"}, kNone, kHelp},
        {{"/?", "--version"}, kVersion, kHelp},
        {{"--version", "/?"}, kVersion, kVersion},
        {{"--", "/?"}, kNone, kNone},
        {{"/h"}, kNone, kNone},
        {{"/HELPME"}, kNone, kNone},
        // Windows switches in any case; the GNU ones exact.
        {{"/HELP"}, kNone, kHelp},
        {{"/Help"}, kNone, kHelp},
        {{"--HELP"}, kNone, kHelp},
        {{"--Help"}, kNone, kHelp},
        {{"-H"}, kNone, kHelp},
        {{"--VERSION"}, kNone, kVersion},
        {{"--Version", "/?"}, kNone, kVersion},
        {{"/H"}, kNone, kNone},
        {{"--HELP-ME"}, kNone, kNone},
        {{}, kNone, kNone},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& arg : c.args) name += arg + " ";
        // Labels a failure with its row's arguments; the row without arguments has an empty label.
        SCOPED_TRACE(name);
        EXPECT_EQ(Asked(c.args, Options::Posix), c.posix);
        EXPECT_EQ(Asked(c.args, Options::Windows), c.windows);
    }
}

TEST(CommandLineAnswer, TheWindowsHelpSpeaksOfWindows) {
    char program[] = "tarnavel", help[] = "--help";
    char* argv[] = {program, help};
    // Building the string needs a non-null answer, so "--help" must be recognised here.
    const std::string text = CommandLineAnswer(2, argv, Options::Windows);
    for (const char* word : {"/?", "texture.bmp", "program's own folder", "tarnavel.exe", "click",
                             "closing its window", "Ctrl+C", "console"})
        EXPECT_NE(text.find(word), std::string::npos) << "no " << word;
    // The search is case-sensitive and matches inside longer words: "SDL" also rules out
    // "SDL_VIDEODRIVER", while "path" in lower case may appear.
    for (const char* word : {"DISPLAY", "WAYLAND", "SDL", "X11", "X server", "SIGTERM", "PATH"})
        EXPECT_EQ(text.find(word), std::string::npos) << word;
    // A console window is 80 columns wide: a line that fills it wraps.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LT(end - at, 80u) << text.substr(at, end - at);
}

}  // namespace
