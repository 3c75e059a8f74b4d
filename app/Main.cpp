// The program's entry: --help and --version, else the host's drivers and the forms runtime
// with the one form.
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/Runtime.h"
#include "platform/ErrorLine.h"
#include "platform/Host.h"

int main(int argc, char** argv) {
    // Before the command line is answered: on Windows the answer goes to the console the
    // program was started from, which must be attached first.
    const std::unique_ptr<platform::Console> console = platform::OpenConsole();
    if (const auto status = HandleCommandLine(argc, argv, *console)) return *status;
    std::unique_ptr<platform::Host> host;
    try {
        host = platform::OpenHost();
    } catch (const platform::DriverError& e) {
        console->Fail(
            platform::ErrorLine("Tarnavel", platform::System::Report::Failure, 0, e.what()));
        return 1;
    }
    return vb::Run<Form1>(host->drivers());
}
