// The program's start-up, shutdown and every way it can end, run whole on the
// headless display.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ProgramHarness.h"
#include "TestFonts.h"
#include "display/DirectDraw.h"
#include "display/Text.h"

using harness::Program;
using platform::Event;
using platform::HeadlessDriver;

namespace {

// Counts newlines, not pieces of text: a report without its closing newline gives 0 and "a\nb\n"
// gives 2. A result of 1 therefore also shows that the line was ended.
int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Every call of start-up, of a pass and of EndIt, with the exact arguments it is made with.
TEST(StartUp, MakesItsCallsInOrderAndEndsOnAClick) {
    Program p;
    // Recording has to be on before Run, or the calls of start-up would be missing from the front
    // of the log.
    p.log.record = true;
    // The callback sees the driver at each sweep of events. Clicking at the third leaves time for
    // start-up and a whole first pass, which the comparisons below need.
    EXPECT_EQ(p.Run([](HeadlessDriver& b) {
        if (b.pumps == 3) b.PushEvent(Event::Click);
    }),
              0);
    const std::string strip = "\"" + p.TexturePath().string() + "\"";
    const std::vector<std::string> startUp = {
        "DirectDrawCreate(\"\")",
        "SetCooperativeLevel(0x7A11, 0x51)",
        "SetDisplayMode(640, 480, 16, 0, 0x0)",
        "Show",
        "CreateSurface(0x21, 0x218, 0, 0, 1)",
        "primary.GetAttachedSurface(0x4, 0x0, 0x0, 0x0)",
        "640x480.SetForeColor(0xFFFFFF)",
        // the banner surfaces
        "CreateSurfaceFromFile(" + strip + ", 0x7, 0x40, 300, 600, 0)",
        "CreateSurface(0x7, 0x40, 300, 30, 0)",
        "300x30.BltColorFill((0, 0, 300, 30), 0x0)",
        "300x30.SetForeColor(0xFFFFFF)",
        "300x30.SetFont(\"Verdana\", 22)",
        "300x30.DrawText(5, 0, \"www.example.com\", false)",
        "300x30.GetPixelFormat()",
        "300x30.SetColorKey(0x8, 0xFFFF, 0xFFFF)",
    };
    // The strip goes down before the banner because the banner's colour key is 0xFFFF, the white
    // of its letters. Those pixels are skipped in the second blit, so the strip shows through the
    // letters and the banner's black covers the rest. The source (0, 0, 300, 30) is the first of
    // the strip's 20 frames, each 30 high in a height of 600.
    const std::vector<std::string> pass = {
        "TestCooperativeLevel()",
        "640x480.BltColorFill((0, 0, 640, 480), 0x0)",
        "640x480.BltFast(170, 225, 300x600, (0, 0, 300, 30), 0x10)",
        "640x480.BltFast(170, 225, 300x30, (0, 0, 300, 30), 0x1)",
        "640x480.DrawText(10, 10, \"Frame Rate: Checking fps\", false)",
        "640x480.DrawText(10, 25, \"Written by Orvandel,\", false)",
        "640x480.DrawText(10, 40, \"Visit my site at www.example.com\", false)",
        "primary.Flip(nothing, 0x1)",
    };
    const std::vector<std::string> endIt = {
        "RestoreDisplayMode()",
        "SetCooperativeLevel(0x7A11, 0x8)",
    };
    const std::vector<std::string>& calls = p.log.calls;
    // Stops the test before the iterator sums below could run past the log: 15 calls of start-up,
    // 8 of a pass and 2 of EndIt make at least 25. Calls between the first pass and EndIt are not
    // compared.
    ASSERT_GE(calls.size(), startUp.size() + pass.size() + endIt.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + startUp.size()), startUp);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + startUp.size(),
                                       calls.begin() + startUp.size() + pass.size()),
              pass);
    // Compared from the back, so the number of passes before the click does not matter.
    EXPECT_EQ(std::vector<std::string>(calls.end() - endIt.size(), calls.end()), endIt);
    EXPECT_TRUE(p.DisplayGivenBack());
    EXPECT_EQ(p.errors, "");
    EXPECT_GT(p.driver.flips, 0u);
}

TEST(StartUp, CreatesTheWindowFromTheStoredDescription) {
    Program p;
    p.Run([](HeadlessDriver& b) { b.PushEvent(Event::Click); });
    const platform::WindowDesc& w = p.driver.window;
    EXPECT_EQ(w.caption, "Tarnavel");
    EXPECT_TRUE(w.borderless);
    // 2355, 1620, 7065 x 5625 twips at 15 twips a pixel.
    EXPECT_EQ(w.left, 157);
    EXPECT_EQ(w.top, 108);
    EXPECT_EQ(w.width, 471);
    EXPECT_EQ(w.height, 375);
    // The size is asserted, not just expected, because the next lines index both icons. The larger
    // one comes first.
    ASSERT_EQ(w.icon.size(), 2u);
    EXPECT_EQ(w.icon[0].width, 32);
    EXPECT_EQ(w.icon[1].width, 16);
    // The display mode is independent of the window's stored size: 640 x 480 here against 471 x
    // 375 above.
    EXPECT_EQ(p.driver.modeWidth, 640);
    EXPECT_EQ(p.driver.modeHeight, 480);
    EXPECT_EQ(p.driver.modeBits, 16);
}

// A failure at any step of start-up ends the program with the display given back, a
// failing status and one line on stderr that names the error.
TEST(StartUp, AFailureAtAnyStepEndsWithTheDisplayGivenBack) {
    // The occurrence tells calls of the same name apart. CreateSurface 1 makes the primary surface
    // and 2 the 300 x 30 banner; SetForeColor 1 is on the 640 x 480 surface and 2 on the banner.
    struct Case {
        const char* call;
        int occurrence;
    } cases[] = {
        {"SetCooperativeLevel", 1},
        {"SetDisplayMode", 1},
        {"CreateSurface", 1},
        {"GetAttachedSurface", 1},
        {"SetForeColor", 1},
        {"CreateSurfaceFromFile", 1},
        {"CreateSurface", 2},
        {"BltColorFill", 1},
        {"SetForeColor", 2},
        {"SetFont", 1},
        {"DrawText", 1},
        {"GetPixelFormat", 1},
        {"SetColorKey", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << " #" << c.occurrence);
        // A new program for each row, so the log and the count of occurrences start afresh.
        Program p;
        p.log.record = true;
        p.log.FailAt(c.call, dx7::DDERR_GENERIC, c.occurrence);
        // No callback and no click: the failure alone has to end the run.
        EXPECT_EQ(p.Run(), 1);
        EXPECT_TRUE(p.DisplayGivenBack());
        EXPECT_EQ(p.driver.flips, 0u);
        EXPECT_EQ(Lines(p.errors), 1) << p.errors;
        // DDERR_GENERIC is reported as 0x80004005, and the line must also hold the name of the
        // call that failed.
        EXPECT_NE(p.errors.find("0x80004005"), std::string::npos) << p.errors;
        EXPECT_NE(p.errors.find(c.call), std::string::npos) << p.errors;
        // EndIt ran: the mode put back, then normal use.
        ASSERT_GE(p.log.names.size(), 2u);
        EXPECT_EQ(p.log.names[p.log.names.size() - 2], "RestoreDisplayMode");
        // This being the last name also shows that the display object's release had nothing left
        // to give back, as that would log SafetyNet after it.
        EXPECT_EQ(p.log.names.back(), "SetCooperativeLevel");
    }
}

// Two errors meet here. The failed create leads to EndIt, which raises error 91 for want of a
// display object. The report leads with 91 and must still carry the first error's number, all on
// one line.
TEST(StartUp, AFailingDirectDrawCreateEndsThroughTheErrorReport) {
    Program p;
    p.log.FailAt("DirectDrawCreate", dx7::DDERR_GENERIC);
    EXPECT_EQ(p.Run(), 1);
    // EndIt cannot use the display object that was never made.
    EXPECT_NE(p.errors.find("run-time error '91'"), std::string::npos) << p.errors;
    EXPECT_NE(p.errors.find("0x80004005"), std::string::npos) << "the cause is named: " << p.errors;
    EXPECT_EQ(Lines(p.errors), 1) << p.errors;
    EXPECT_TRUE(p.DisplayGivenBack());
}

TEST(StartUp, NoDisplayIsAClearError) {
    Program p;
    p.driver.noDisplay = true;
    EXPECT_EQ(p.Run(), 1);
    EXPECT_NE(p.errors.find("cannot open the display"), std::string::npos) << p.errors;
    EXPECT_EQ(Lines(p.errors), 1) << p.errors;
}

TEST(StartUp, AClickDuringStartUpEndsAtTheFirstDoEvents) {
    Program p;
    // Queued before Run, the click waits until the program first sweeps for events, hence one pump
    // and no flip.
    p.driver.PushEvent(Event::Click);
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(p.driver.pumps, 1u);
    EXPECT_EQ(p.driver.flips, 0u);
    EXPECT_TRUE(p.DisplayGivenBack());
}

// Calls blt directly from inside an event sweep, with the surfaces already made, so that the ready
// flag is the only thing that can hold the pass back.
TEST(StartUp, APassBeforeReadyDrawsNothing) {
    Program p;
    p.log.record = true;
    EXPECT_EQ(p.Run([&](HeadlessDriver& b) {
        if (b.pumps != 3) return;
        // Everything is in place but the flag: the pass must still do nothing.
        p.form->ready = false;
        // Both counts are taken just before the call, so anything the pass does, even a call that
        // draws nothing, shows as a difference.
        const std::size_t calls = p.log.calls.size();
        const std::uint64_t flips = b.flips;
        p.form->blt();
        EXPECT_EQ(p.log.calls.size(), calls);
        EXPECT_EQ(b.flips, flips);
        // The flag is put back before the click, so the program goes on as it was and ends in the
        // usual way with status 0.
        p.form->ready = true;
        b.PushEvent(Event::Click);
    }),
              0);
}

// A window-manager close and the termination signals end the program the way a click
// does, so the display is always given back.
TEST(Shutdown, CloseAndSignalsEndLikeAClick) {
    struct Case {
        const char* name;
        std::function<void(HeadlessDriver&)> end;
    } cases[] = {
        {"click", [](HeadlessDriver& b) { b.PushEvent(Event::Click); }},
        {"window close", [](HeadlessDriver& b) { b.PushEvent(Event::Close); }},
        {"termination request", [](HeadlessDriver& b) { b.RequestTermination(); }},
        {"click while the display is away",
         [](HeadlessDriver& b) {
             // The display is lost first, so the click arrives while the program is waiting to get
             // it back; that wait must notice the end too.
             b.LoseExclusive();
             b.PushEvent(Event::Click);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.log.record = true;
        std::uint64_t endedAt = 0;
        EXPECT_EQ(p.Run([&](HeadlessDriver& b) {
            if (b.pumps == 5) {
                // Taken before the end is asked for, so that a single flip made afterwards breaks
                // the comparison below.
                endedAt = b.flips;
                c.end(b);
            }
        }),
                  0);
        EXPECT_TRUE(p.DisplayGivenBack());
        EXPECT_EQ(p.driver.flips, endedAt) << "nothing is drawn after the end is asked for";
        EXPECT_EQ(p.log.names.back(), "SetCooperativeLevel");
        EXPECT_EQ(std::count(p.log.names.begin(), p.log.names.end(), "SafetyNet"), 0)
            << "EndIt itself gave the display back";
        EXPECT_EQ(p.errors, "");
    }
}

// Ended by an error report with the display still held, the display object's release is
// what gives it back, and a watcher sees that it was.
TEST(Shutdown, AnErrorInEndItLeavesTheDisplayToTheSafetyNet) {
    Program p;
    p.log.record = true;
    // RestoreDisplayMode is the first of EndIt's two calls, so its failure comes before the
    // display is returned to normal use. The status is 1 although a click began the shutdown.
    p.log.FailAt("RestoreDisplayMode", dx7::DDERR_GENERIC);
    EXPECT_EQ(p.Run([](HeadlessDriver& b) { b.PushEvent(Event::Click); }), 1);
    EXPECT_NE(p.errors.find("run-time error"), std::string::npos) << p.errors;
    // Calling back() on an empty log would be undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(p.log.names.empty());
    EXPECT_EQ(p.log.names.back(), "SafetyNet");
    EXPECT_TRUE(p.DisplayGivenBack());
}

// Every bad strip at start-up, the program's own or one the person chose, ends the program
// with a one-line report naming the file and the fault, a failing status and the display
// given back.
TEST(Shutdown, ABadTextureEndsWithTheDisplayGivenBack) {
    std::vector<std::uint8_t> truncated = harness::SolidFramesBmp();
    truncated.resize(truncated.size() / 2);
    std::vector<std::uint8_t> huge = harness::SolidFramesBmp();
    huge.resize(54);
    huge[18] = 0xA0, huge[19] = 0x86, huge[20] = 0x01, huge[21] = 0;  // 100000 wide
    huge[22] = 0xA0, huge[23] = 0x86, huge[24] = 0x01, huge[25] = 0;  // 100000 high
    using Path = std::filesystem::path;
    struct Case {
        const char* name;
        std::function<void(const Path&)> spoil;
        const char* fault;
    } cases[] = {
        {"missing", [](const Path& strip) { std::filesystem::remove(strip); }, "File not found"},
        {"empty", [](const Path& strip) { Program::WriteFile(strip, {}); }, "Invalid file format"},
        {"truncated", [&](const Path& strip) { Program::WriteFile(strip, truncated); },
         "Invalid file format"},
        {"huge declared size", [&](const Path& strip) { Program::WriteFile(strip, huge); },
         "Invalid file format"},
        {"not a bitmap",
         [](const Path& strip) {
             Program::WriteFile(strip, {'G', 'I', 'F', '8', '9', 'a'});
         },
         "Invalid file format"},
        {"a directory",
         [](const Path& strip) {
             std::filesystem::remove(strip);
             std::filesystem::create_directory(strip);
         },
         "Path/File access error"},
    };
    for (const bool chosen : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (chosen ? ", chosen" : ", own"));
            Program p;
            const Path strip = chosen ? p.dir / "chosen strip.bmp" : p.TexturePath();
            if (chosen) {
                p.settings.strip = strip.string();
                Program::WriteFile(strip, harness::SolidFramesBmp());
            }
            c.spoil(strip);
            EXPECT_EQ(p.Run(), 1);
            EXPECT_TRUE(p.DisplayGivenBack());
            EXPECT_EQ(p.driver.flips, 0u);
            EXPECT_EQ(Lines(p.errors), 1) << p.errors;
            EXPECT_NE(p.errors.find(strip.string()), std::string::npos) << p.errors;
            EXPECT_NE(p.errors.find(c.fault), std::string::npos) << p.errors;
        }
}

// A strip named with no name (an empty query on the web) is refused before the display is
// touched, never read as the folder it would name.
TEST(Shutdown, AStripNamedEmptyIsRefusedBeforeTheDisplayIsTouched) {
    Program p;
    p.settings.strip = "";
    EXPECT_EQ(p.Run(), 1);
    EXPECT_FALSE(p.driver.windowCreated);
    EXPECT_EQ(Lines(p.errors), 1) << p.errors;
    EXPECT_NE(p.errors.find("named empty"), std::string::npos) << p.errors;
}

// In a screensaver's window a failure stays drawn, white on black, after the program's own
// routines have ended: no call of theirs comes after the last they made, and only the window
// going, a request to end or the saver's usual input (a click here) ends the run, with 1.
TEST(Shutdown, InASaversWindowTheFailureStaysDrawnUntilTheSaverEnds) {
    const auto missingStrip = [](Program& p) { std::filesystem::remove(p.TexturePath()); };
    const auto closed = [](HeadlessDriver& b) { b.PushEvent(Event::Close); };
    struct Case {
        const char* name;
        std::function<void(Program&)> setUp;
        std::function<void(HeadlessDriver&)> end;
        const char* drawn;     // how the drawn line begins
        const char* lastCall;  // the program's last call; nullptr: it never ran
    } cases[] = {
        {"missing strip, window closed", missingStrip, closed, "Tarnavel: error '53': File",
         "SetCooperativeLevel"},
        {"missing strip, SIGTERM", missingStrip, [](HeadlessDriver& b) { b.RequestTermination(); },
         "Tarnavel: error '53': File", "SetCooperativeLevel"},
        {"missing strip, the saver's input", missingStrip,
         [](HeadlessDriver& b) { b.PushEvent(Event::Click); }, "Tarnavel: error '53': File",
         "SetCooperativeLevel"},
        {"words too wide, window closed",
         [](Program& p) { p.settings.words = std::string(40, 'W'); }, closed,
         "Tarnavel: error: the words", nullptr},
        {"a run-time error while running, window closed",
         [](Program& p) {
             p.log.FailAt("RestoreDisplayMode", dx7::DDERR_GENERIC);
             p.driver.onFlip = [](HeadlessDriver& b, const HeadlessDriver::Frame&) {
                 if (b.flips == 3) b.PushEvent(Event::Click);
             };
         },
         closed, "Tarnavel: run-time error", "SafetyNet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.driver.drivers.failureInWindow = true;
        p.log.record = true;
        c.setUp(p);
        std::size_t callsAtFailure = 0;
        std::uint64_t presentsAtFailure = 0;
        p.Run([&](HeadlessDriver& b) {
            const bool failureShown = b.lastFrame.width > 0 && b.lastFrame.width != 640;
            if (failureShown && presentsAtFailure == 0) {
                presentsAtFailure = b.flips;
                callsAtFailure = p.log.names.size();
                // A paint only draws the line again; no pass of the program runs.
                b.PushEvent(Event::Paint);
            } else if (presentsAtFailure && b.pumps > presentsAtFailure + 50) {
                c.end(b);
            }
        });
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(Lines(p.errors), 1) << p.errors;
        ASSERT_GT(presentsAtFailure, 0u) << "the failure was never drawn";
        EXPECT_EQ(p.log.names.size(), callsAtFailure) << "a call of the program after its end";
        EXPECT_GE(p.driver.flips, presentsAtFailure + 1) << "the paint drew it again";
        if (c.lastCall) {
            ASSERT_FALSE(p.log.names.empty());
            EXPECT_EQ(p.log.names.back(), c.lastCall);
        } else {
            // Only the runtime showing the window it made for the line.
            EXPECT_EQ(p.log.names, std::vector<std::string>{"Show"}) << "the program never ran";
        }
        EXPECT_TRUE(p.DisplayGivenBack());

        const HeadlessDriver::Frame& f = p.driver.lastFrame;
        ASSERT_GT(f.width, 0);
        EXPECT_LT(f.width, 640) << "a small frame, so the window scales the text up";
        std::vector<std::uint16_t> line(static_cast<std::size_t>(f.width * f.height), 0);
        text::Font::Default(harness::TestFonts())
            ->Draw({line.data(), f.width, f.width, f.height}, 8, 8, c.drawn, 0xFFFF);
        int ink = 0, missing = 0, other = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            ink += line[i] != 0;
            missing += line[i] != 0 && f.pixels[i] != 0xFFFF;
            other += f.pixels[i] != 0 && f.pixels[i] != 0xFFFF;
        }
        EXPECT_GT(ink, 0);
        EXPECT_EQ(missing, 0) << "the line is not drawn from the top left in white";
        EXPECT_EQ(other, 0) << "only white on black";
    }
}

}  // namespace
