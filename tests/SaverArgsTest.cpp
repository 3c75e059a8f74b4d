// A screensaver starter's arguments, as XScreenSaver and Windows pass them: which way of
// running each asks for, the window it names, and a line for what cannot be followed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SaverArgs.h"

namespace {

using Kind = platform::SaverRequest::Kind;

// Runs tables of command lines through the two argument parsers and compares the request or error
// that comes back. Each row of the first two tests is a Case: Read turns it into an argument array
// and picks the parser, and Expect compares the result. A row with an error text is judged by that
// text alone, so its kind and window are only fillers. The last test checks separately which
// program names count as a screensaver's.
struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* environmentWindow;  // XSCREENSAVER_WINDOW; nullptr: unset (hack cases only)
    Kind kind;
    std::uint64_t window;
    const char* error;  // "" when none
};

// The parsers take writable char pointers, so the strings are copied from the const row. The
// copies must be complete before pointers are taken, as growing the vector could move them, and
// they must live until the parser returns. No program name is put in front: the first entry is
// already an argument.
SaverArgs Read(const Case& c, bool scr) {
    std::vector<std::string> copies = c.args;
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    return scr ? ReadScrArgs(argv) : ReadHackArgs(argv, c.environmentWindow);
}

void Expect(const Case& c, const SaverArgs& got) {
    // Compared for good rows too, where the text must be empty, so an unexpected error fails the
    // test.
    EXPECT_EQ(got.error, c.error) << c.name;
    if (*c.error) return;
    EXPECT_EQ(got.request.kind, c.kind) << c.name;
    EXPECT_EQ(got.request.window, c.window) << c.name;
}

TEST(SaverArgs, Hack) {
    // The variable counts only once -root is given, and -root without it yields window 0, the
    // root. Ids are decimal or 0x hex, must not be zero and must fit 32 bits, so 0x100000000 is
    // refused; 4194313 and 0x400009 are the same id. A later option replaces an earlier one:
    // --window-id 9 and then --root with 0x20 gives 0x20.
    const Case cases[] = {
        {"nothing", {}, nullptr, Kind::None, 0, ""},
        {"others ignored", {"-delay", "5", "--fps"}, nullptr, Kind::None, 0, ""},
        {"-root, no variable: the root", {"-root"}, nullptr, Kind::GivenWindow, 0, ""},
        {"--root, decimal", {"--root"}, "4194313", Kind::GivenWindow, 4194313, ""},
        {"-root, hex", {"-root"}, "0x400009", Kind::GivenWindow, 0x400009, ""},
        {"-root, upper hex", {"-root"}, "0X4000AB", Kind::GivenWindow, 0x4000AB, ""},
        {"-root, garbled",
         {"-root"},
         "0x12z",
         Kind::None,
         0,
         "XSCREENSAVER_WINDOW is not a window id: \"0x12z\""},
        {"-root, empty",
         {"-root"},
         "",
         Kind::None,
         0,
         "XSCREENSAVER_WINDOW is not a window id: \"\""},
        {"-root, zero",
         {"-root"},
         "0",
         Kind::None,
         0,
         "XSCREENSAVER_WINDOW is not a window id: \"0\""},
        {"-root, past 32 bits",
         {"-root"},
         "0x100000000",
         Kind::None,
         0,
         "XSCREENSAVER_WINDOW is not a window id: \"0x100000000\""},
        {"the variable alone does nothing", {}, "0x400009", Kind::None, 0, ""},
        {"-window-id", {"-window-id", "0x600008"}, nullptr, Kind::GivenWindow, 0x600008, ""},
        {"--window-id with -fps", {"--fps", "--window-id", "77"}, "0x1", Kind::GivenWindow, 77, ""},
        {"-window-id without its id",
         {"-window-id"},
         nullptr,
         Kind::None,
         0,
         "-window-id needs a window id"},
        {"--window-id garbled",
         {"--window-id", "12ab"},
         nullptr,
         Kind::None,
         0,
         "--window-id: \"12ab\" is not a window id"},
        {"the last one wins", {"--window-id", "9", "--root"}, "0x20", Kind::GivenWindow, 0x20, ""},
        {"after --, nothing", {"--", "-root"}, nullptr, Kind::None, 0, ""},
        {".scr arguments mean nothing here", {"/s"}, nullptr, Kind::None, 0, ""},
    };
    for (const Case& c : cases) Expect(c, Read(c, false));
}

TEST(SaverArgs, Scr) {
    // Letter case and a leading slash or dash make no difference, but the whole option must match,
    // so /sx falls back to the settings as other unknown arguments do. A handle may follow a space
    // or a colon and is decimal only: 0x10 is refused. It is required after /p but optional after
    // /c, where 0 means none, and the number after /a is dropped.
    const Case cases[] = {
        {"no argument: the settings", {}, nullptr, Kind::Settings, 0, ""},
        {"/s", {"/s"}, nullptr, Kind::FullScreen, 0, ""},
        {"-S", {"-S"}, nullptr, Kind::FullScreen, 0, ""},
        {"/p with a space", {"/p", "1234"}, nullptr, Kind::Preview, 1234, ""},
        {"/P:", {"/P:655400"}, nullptr, Kind::Preview, 655400, ""},
        {"/p without a handle",
         {"/p"},
         nullptr,
         Kind::None,
         0,
         "/p needs the handle of the window to draw in"},
        {"/p garbled",
         {"/p", "0x10"},
         nullptr,
         Kind::None,
         0,
         "/p: \"0x10\" is not a window handle"},
        {"/c", {"/c"}, nullptr, Kind::Settings, 0, ""},
        {"/c:HWND", {"/c:5678"}, nullptr, Kind::Settings, 5678, ""},
        {"-C HWND", {"-C", "5678"}, nullptr, Kind::Settings, 5678, ""},
        {"/a", {"/a", "99"}, nullptr, Kind::Quiet, 0, ""},
        {"unknown: the settings", {"/x"}, nullptr, Kind::Settings, 0, ""},
        {"not an option: the settings", {"hello"}, nullptr, Kind::Settings, 0, ""},
        {"/sx is not /s", {"/sx"}, nullptr, Kind::Settings, 0, ""},
    };
    // The variable is not passed to this parser, so the rows leave it null.
    for (const Case& c : cases) Expect(c, Read(c, true));
}

// The name must end in .scr, in upper or lower case. The dot is needed, so a bare scr fails, and
// nothing may follow, so .scrx fails too.
TEST(SaverArgs, ScrName) {
    const struct {
        const char* path;
        bool scr;
    } cases[] = {
        {"C:\\Windows\\System32\\tarnavel.scr", true},
        {"TARNAVEL.SCR", true},
        {"tarnavel.Scr", true},
        {"tarnavel.exe", false},
        {"tarnavel", false},
        {"scr", false},
        {"x.scrx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsScrName(c.path), c.scr) << c.path;
}

}  // namespace
