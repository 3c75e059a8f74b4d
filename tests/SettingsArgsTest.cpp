// The words and the strip on the command line: which are read, how each system spells the
// option names, and a line for what cannot be followed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/SaverArgs.h"
#include "app/SettingsArgs.h"

namespace {

using Options = platform::Console::Options;

// Checks how the words and strip options are read from a command line. Each table row gives the
// arguments, the spelling rules to apply and the expected words, strip and error; one loop passes
// every row through Read and compares all three results. A second test hands option-like values to
// the saver's own reader, which must step over them.
struct Case {
    const char* name;
    std::vector<std::string> args;
    Options options;
    // Unset means the option was not given, which differs from an empty string: {"--text="}
    // expects "", while {} expects no value.
    std::optional<std::string> words, strip;
    const char* error;  // "" when none
};

// Takes the strings by value because argv needs writable characters, and this copy keeps them
// alive during the call. No program name is put in front.
SettingsArgs Read(std::vector<std::string> args, Options options) {
    std::vector<char*> argv;
    // The reference matters: pointers into a per-iteration copy would dangle.
    for (std::string& arg : args) argv.push_back(arg.data());
    return ReadSettingsArgs(argv, options);
}

TEST(SettingsArgs, Table) {
    constexpr Options kPosix = Options::Posix, kWindows = Options::Windows;
    const Case cases[] = {
        {"nothing", {}, kPosix, {}, {}, ""},
        {"others ignored", {"-root", "-fps", "x"}, kPosix, {}, {}, ""},
        {"words", {"--text", "Café"}, kPosix, "Café", {}, ""},
        {"words after =", {"--text=a b"}, kPosix, "a b", {}, ""},
        {"strip", {"--texture", "/s/t.bmp"}, kPosix, {}, "/s/t.bmp", ""},
        {"both, strip after =", {"--texture=t.bmp", "--text", "x"}, kPosix, "x", "t.bmp", ""},
        {"the last wins", {"--text", "a", "--text", "b"}, kPosix, "b", {}, ""},
        {"a value that looks like an option", {"--text", "--texture"}, kPosix, "--texture", {}, ""},
        {"empty words are the runtime's to refuse", {"--text="}, kPosix, "", {}, ""},
        {"after --", {"--", "--text", "x"}, kPosix, {}, {}, ""},
        {"words missing", {"--text"}, kPosix, {}, {}, "--text needs the words to show"},
        {"file missing", {"-root", "--texture"}, kPosix, {}, {}, "--texture needs a BMP file"},
        {"file empty", {"--texture="}, kPosix, {}, {}, "--texture needs a BMP file, not \"\""},
        {"Linux: exact names", {"--TEXT", "x", "--Texture", "y"}, kPosix, {}, {}, ""},
        {"Windows: any case", {"--TEXT", "x", "--Texture=y"}, kWindows, "x", "y", ""},
        {"Windows: a missing value",
         {"--TeXt"},
         kWindows,
         {},
         {},
         "--TeXt needs the words to show"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure, since the EXPECT checks let later rows still run.
        SCOPED_TRACE(c.name);
        const SettingsArgs got = Read(c.args, c.options);
        EXPECT_EQ(got.error, c.error);
        EXPECT_EQ(got.settings.words, c.words);
        EXPECT_EQ(got.settings.strip, c.strip);
    }
}

// A value is never read as another option, by either reader of the command line.
TEST(SettingsArgs, TheirValuesAreNotTakenForSaverArguments) {
    // Here -root is the value of --text, and -window-id that of --texture, so neither may select a
    // request kind.
    std::vector<std::string> args = {"--text", "-root", "--texture", "-window-id"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    const SaverArgs saver = ReadHackArgs(argv, nullptr);
    EXPECT_EQ(saver.error, "");
    EXPECT_EQ(saver.request.kind, platform::SaverRequest::Kind::None);
}

}  // namespace
