// The program's entry: --help and --version, else the host's drivers and the forms runtime
// with the one form. A screensaver's starter asks for other drivers (app/SaverArgs.h).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/Runtime.h"
#include "app/SaverArgs.h"
#include "platform/ErrorLine.h"
#include "platform/Host.h"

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
    if (const auto status = HandleCommandLine(argc, argv, *console)) return *status;
    const auto fail = [&](std::string_view why) {
        console->Fail(platform::ErrorLine("Tarnavel", platform::System::Report::Failure, 0, why));
        return 1;
    };
    const std::span<char* const> args(argv + (argc > 0), argc > 0 ? argc - 1 : 0);
#ifdef _WIN32
    const SaverArgs saver = argc > 0 && IsScrName(argv[0]) ? ReadScrArgs(args) : SaverArgs{};
#else
    const SaverArgs saver = ReadHackArgs(args, std::getenv("XSCREENSAVER_WINDOW"));
#endif
    if (!saver.error.empty()) return fail(saver.error);
    std::unique_ptr<platform::Host> host;
    try {
        host = saver.request.kind == platform::SaverRequest::Kind::None
                   ? platform::OpenHost()
                   : platform::OpenSaverHost(saver.request);
    } catch (const platform::DriverError& e) {
        return fail(e.what());
    }
    if (!host) return 0;
    return vb::Run<Form1>(host->Drivers());
}
