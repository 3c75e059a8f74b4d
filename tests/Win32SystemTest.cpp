// The Windows system services beyond the shared suite (tests/contract/): the program's
// directory, the millisecond tick's steps, console requests to end, and error reports on
// standard error.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Win32System.h"

namespace {

using platform::win32::Win32System;

// Gives an empty directory of the test's own. The process id in its name keeps test programs
// running side by side apart; two calls with the same name in one process share, and empty, the
// same directory.
std::filesystem::path TempDir(const char* name) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("tarnavel-win32-" + std::string(name) + "-" + std::to_string(GetCurrentProcessId()));
    // Clears what an earlier run with the same process id may have left; nothing there is not an
    // error.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(Win32System, TheProgramDirectoryIsTheExecutablesOwnNotTheWorkingOne) {
    wchar_t self[MAX_PATH];
    // Zero is the call's failure value.
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::filesystem::path expected = std::filesystem::path(self).parent_path();
    const std::filesystem::path dir = TempDir("cwd");
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process. It is moved away so that an answer taken
    // from it would differ from the executable's directory.
    std::filesystem::current_path(dir);
    Win32System system;
    const std::string got = system.ProgramDirectory();
    // Put back before the directory is removed, because Windows does not delete a directory that
    // is a process's current one, and before the check, so later tests start where they should.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
    // Asks whether both paths lead to the same directory, so a difference in case or separators
    // does not matter. The answer is read as UTF-8.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(got), expected))
        << got << " is not " << expected;
}

TEST(Win32System, TheTickStepsByAMillisecond) {
    // GetTickCount's 15.6 ms steps would slow the animation; the tick must see each one.
    Win32System system;
    // Both loops spin without sleeping, as a sleep could skip ticks and make the steps look
    // longer. The unsigned differences stay right even if the counter wraps to zero between two
    // readings.
    std::uint32_t last = system.TicksMs();
    std::uint32_t largest = 0;
    for (int changes = 0; changes < 30;) {
        const std::uint32_t now = system.TicksMs();
        // Only a changed reading counts towards the 30.
        if (now == last) continue;
        largest = std::max(largest, now - last);
        last = now;
        ++changes;
    }
    // One step of several may be longer when the test is descheduled, not every one.
    EXPECT_LE(largest, 10u);
    // A second run of 30 changes counts the steps of exactly one millisecond. A clock moving in
    // steps of 15 or 16 would count none here, and would already exceed the 10 allowed above.
    std::uint32_t steps = 0;
    last = system.TicksMs();
    for (int changes = 0; changes < 30;) {
        const std::uint32_t now = system.TicksMs();
        if (now == last) continue;
        if (now - last == 1) ++steps;
        last = now;
        ++changes;
    }
    EXPECT_GE(steps, 15u) << "most steps should be one millisecond";
}

TEST(Win32System, ConsoleRequestsAreTakenOnceAndOnlyTheFirstIsHeld) {
    Win32System system;
    EXPECT_FALSE(system.TakeTerminationRequest());
    // Both kinds go through the same object, so the second round also shows that a new watch
    // starts with no request left from the first.
    for (const DWORD type : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
        SCOPED_TRACE(type);
        system.WatchTermination(true);
        // A timeout of 0 only looks at the event's state and does not wait.
        EXPECT_NE(WaitForSingleObject(system.TerminationEvent(), 0), WAIT_OBJECT_0);
        EXPECT_TRUE(system.OnConsoleRequest(type)) << "the first request is the program's";
        // Signalled, so a wait for events ends on it.
        EXPECT_EQ(WaitForSingleObject(system.TerminationEvent(), 0), WAIT_OBJECT_0);
        // Sent while the first request has not been taken yet; the refused one must not add a
        // second request to take below.
        EXPECT_FALSE(system.OnConsoleRequest(type)) << "a second one ends the process";
        EXPECT_TRUE(system.TakeTerminationRequest());
        EXPECT_FALSE(system.TakeTerminationRequest()) << "a request is reported once";
        system.WatchTermination(false);
    }
}

TEST(Win32System, AConsoleClosingAfterACtrlCIsHeldUntilTheProgramIsDone) {
    // The system ends the process when the handler returns, whatever it says: a console
    // closing is held until the watch ends (the display given back), even as a second request.
    Win32System system;
    system.WatchTermination(true);
    EXPECT_TRUE(system.OnConsoleRequest(CTRL_C_EVENT));
    // Stays -1 until the handler has returned, then 1 if it claimed the request and 0 if not.
    std::atomic<int> held{-1};
    // The close is sent from a thread of its own because the call may block until the watch ends,
    // and it is this thread that ends the watch. Called directly, it would never get that far.
    std::thread console([&] { held = system.OnConsoleRequest(CTRL_CLOSE_EVENT) ? 1 : 0; });
    EXPECT_TRUE(system.TakeTerminationRequest());
    system.WatchTermination(false);
    // Joined before the result is read, so the handler has surely returned.
    console.join();
    EXPECT_EQ(held.load(), 1) << "the close was let go to the default handler";
}

TEST(Win32System, ReportsGoToStandardErrorWhereThereIsOneElseInABox) {
    const std::filesystem::path dir = TempDir("report");
    // The standard error handle is shared by the whole process, so each case puts it back.
    const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    struct Case {
        const char* name;
        bool redirected;
        platform::System::Report kind;
    } cases[] = {
        {"failure", true, platform::System::Report::Failure},
        {"run-time error", true, platform::System::Report::RunTimeError},
        {"failure, no standard error", false, platform::System::Report::Failure},
        {"run-time error, no standard error", false, platform::System::Report::RunTimeError},
    };
    // The accented letter is two bytes in UTF-8, C3 A9, and has to arrive in the file as those
    // same two bytes.
    const std::string line = "Tarnavel: error: caf\xC3\xA9 not found";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / "stderr.txt";
        HANDLE out = INVALID_HANDLE_VALUE;
        if (c.redirected) {
            // CREATE_ALWAYS empties the file, so a case does not find the line of the one before.
            out = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(out, INVALID_HANDLE_VALUE);
        }
        // A null handle stands for a process without standard error.
        SetStdHandle(STD_ERROR_HANDLE, c.redirected ? out : nullptr);
        Win32System system;
        std::vector<std::string> order;
        // Both hooks write to one list, so it shows their order as well as their calls. The title
        // returned here has to reach the box; any other adds a suffix that fails the comparison.
        system.beforeAlert = [&] {
            order.push_back("given back");
            return std::wstring(L"Form title");
        };
        system.showBox = [&](const std::string& text, const std::wstring& title) {
            order.push_back("box: " + text + (title == L"Form title" ? "" : " (other title)"));
        };
        system.ReportError(line, c.kind);
        // Put back before any check, so the test's own messages do not go to the redirected file.
        SetStdHandle(STD_ERROR_HANDLE, saved);
        if (!c.redirected) {
            // The display first, so the box is on the desktop.
            EXPECT_EQ(order, (std::vector<std::string>{"given back", "box: " + line}));
            continue;
        }
        EXPECT_TRUE(order.empty()) << "a box beside standard error: " << order.back();
        // Closed before the next case: the handle shares the file for reading only, so opening it
        // again for writing would fail.
        CloseHandle(out);
        // Binary mode keeps the line end as the two bytes the check expects.
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(text, line + "\r\n");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
