// The built program asked for its help and its release, with no display to be had: each
// answer comes on the right stream with the right status and without a display being
// opened. An argument it does not know leaves it starting as usual, which here means the
// display error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string ReadAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    return text;
}

// Runs the program with no X or Wayland display named and the X11 driver asked for, so a
// program that tried to open a display would fail at once rather than find another one.
Outcome RunProgram(const std::vector<std::string>& args, const char* stdoutPath) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view var = *e;
        if (var.starts_with("DISPLAY=") || var.starts_with("WAYLAND_DISPLAY=") ||
            var.starts_with("SDL_VIDEODRIVER="))
            continue;
        env.emplace_back(var);
    }
    env.emplace_back("SDL_VIDEODRIVER=x11");
    std::vector<char*> envp, argv{const_cast<char*>(TARNAVEL_PROGRAM)};
    for (auto& var : env) envp.push_back(var.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopies = args;
    for (auto& arg : argCopies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath)
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath, O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    Outcome o;
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, TARNAVEL_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int wstatus = 0;
    if (spawned == 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        o.status = WEXITSTATUS(wstatus);
    o.out = ReadAll(out);
    o.err = ReadAll(err);
    std::fclose(out);
    std::fclose(err);
    return o;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

enum Stream { kStdout, kStderr };

struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* stdoutPath;  // nullptr: captured
    int status;
    Stream answerOn;                         // the other stream must stay empty
    std::string firstLine;                   // of the answer; a prefix when it ends in "..."
    std::vector<std::string> mentions = {};  // words the answer must contain
};

const std::string kDisplayError = "Tarnavel: error: cannot open the display...";
const std::string kUsage = "Usage: tarnavel [--help | --version | -root | -window-id ID] [-fps]";
const std::string kRelease = "Tarnavel " TARNAVEL_VERSION;

const Case kCases[] = {
    {"Version", {"--version"}, nullptr, 0, kStdout, kRelease},
    {"Help",
     {"--help"},
     nullptr,
     0,
     kStdout,
     kUsage,
     {"click", "texture.bmp", "program's own directory", "DISPLAY", "WAYLAND_DISPLAY",
      "SDL_VIDEODRIVER", "XScreenSaver", "-root", "-window-id", "-fps", "XSCREENSAVER_WINDOW",
      "SIGTERM"}},
    {"UnknownBeforeHelp", {"--frobnicate", "--help"}, nullptr, 0, kStdout, kUsage},
    {"FirstOptionWins", {"--version", "--help"}, nullptr, 0, kStdout, kRelease},
    {"HelpFirstWins", {"--help", "--version"}, nullptr, 0, kStdout, kUsage},
    {"NoArguments", {}, nullptr, 1, kStderr, kDisplayError},
    {"UnknownOptionRunsTheProgram", {"--frobnicate"}, nullptr, 1, kStderr, kDisplayError},
    {"ShortFormIsNotAnOption", {"-h"}, nullptr, 1, kStderr, kDisplayError},
    {"ValueOnOptionIsNotTheOption", {"--version=2"}, nullptr, 1, kStderr, kDisplayError},
    {"DoubleDashEndsOptions", {"--", "--version"}, nullptr, 1, kStderr, kDisplayError},
    {"HackWithoutADisplay", {"-fps", "--root"}, nullptr, 1, kStderr, kDisplayError},
    {"HackWindowGarbled",
     {"-window-id", "x1"},
     nullptr,
     1,
     kStderr,
     "Tarnavel: error: -window-id: \"x1\" is not a window id"},
    {"UnwritableOutput",
     {"--version"},
     "/dev/full",
     1,
     kStderr,
     "Tarnavel: error: cannot write the version text: ..."},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public testing::TestWithParam<Case> {};

TEST_P(CommandLine, AnswersWithoutADisplay) {
    const Case& c = GetParam();
    const Outcome o = RunProgram(c.args, c.stdoutPath);
    const std::string& answer = c.answerOn == kStdout ? o.out : o.err;
    const std::string& other = c.answerOn == kStdout ? o.err : o.out;
    EXPECT_EQ(o.status, c.status) << "stdout: " << o.out << "\nstderr: " << o.err;
    if (c.firstLine.ends_with("...")) {
        const std::string prefix = c.firstLine.substr(0, c.firstLine.size() - 3);
        EXPECT_TRUE(FirstLine(answer).starts_with(prefix)) << answer;
    } else {
        EXPECT_EQ(FirstLine(answer), c.firstLine);
    }
    EXPECT_EQ(other, "");
    for (const auto& word : c.mentions) EXPECT_NE(answer.find(word), std::string::npos) << word;
}

INSTANTIATE_TEST_SUITE_P(Program, CommandLine, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
