// The program's entry: --help and --version, else the host's drivers and the forms runtime
// with the one form. A screensaver's starter asks for other drivers (app/SaverArgs.h).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/Runtime.h"
#include "app/SaverArgs.h"
#include "app/SettingsArgs.h"
#include "platform/ErrorLine.h"
#include "platform/Host.h"

// The runtime measures chosen words against the room the banner's text has.
static_assert(vb::kBannerTextRoom == geometry::kBannerWidth - geometry::kBannerTextX);

int main(int argc, char** argv) {
    // Before anything can run short; said without the console, whose calls a sanitizer
    // checks with descriptors of its own.
    if (const std::string limits = platform::CheckProcessLimits(); !limits.empty()) {
        std::fprintf(
            stderr, "%s\n",
            platform::ErrorLine("Tarnavel", platform::System::Report::Failure, 0, limits).c_str());
        return 1;
    }
    // Before the command line is answered: on Windows the answer goes to the console the
    // program was started from, which must be attached first.
    const std::unique_ptr<platform::Console> console = platform::OpenConsole();
    const auto fail = [&](std::string_view why) {
        console->Fail(platform::ErrorLine("Tarnavel", platform::System::Report::Failure, 0, why));
        return 1;
    };
    // The words on the command line are the person's text, in UTF-8 on every system.
    std::vector<std::string> text;
    try {
        text = platform::ProgramArguments(argc, argv);
    } catch (const platform::DriverError& e) {
        return fail(e.what());
    }
    std::vector<char*> arguments;
    for (std::string& arg : text) arguments.push_back(arg.data());
    arguments.push_back(nullptr);
    argc = static_cast<int>(text.size());
    argv = arguments.data();
    if (const auto status = HandleCommandLine(argc, argv, *console)) return *status;
    const std::span<char* const> args(argv + (argc > 0), argc > 0 ? argc - 1 : 0);
#ifdef _WIN32
    const SaverArgs saver = argc > 0 && IsScrName(argv[0]) ? ReadScrArgs(args) : SaverArgs{};
#else
    const SaverArgs saver = ReadHackArgs(args, std::getenv("XSCREENSAVER_WINDOW"));
    // A hack's failures are drawn in its window, or go to the daemon's log.
    if (saver.request.kind != platform::SaverRequest::Kind::None || !saver.error.empty())
        console->KeepToStandardError();
#endif
    if (!saver.error.empty()) return fail(saver.error);
    const SettingsArgs chosen = ReadSettingsArgs(args, console->Style());
    if (!chosen.error.empty()) return fail(chosen.error);
    // The command line wins over what the system keeps, one setting at a time.
    platform::Settings settings = chosen.settings;
    try {
        const platform::Settings kept = platform::StoredSettings();
        if (!settings.words) settings.words = kept.words;
        if (!settings.strip) settings.strip = kept.strip;
    } catch (const platform::DriverError& e) {
        return fail(e.what());
    }
    std::unique_ptr<platform::Host> host;
    try {
        host = saver.request.kind == platform::SaverRequest::Kind::None
                   ? platform::OpenHost()
                   : platform::OpenSaverHost(saver.request);
    } catch (const platform::DriverError& e) {
        return fail(e.what());
    }
    if (!host) return 0;
    return vb::Run<Form1>(host->Drivers(), settings);
}
