// The program's entry: --help and --version, else the host's drivers and the forms runtime
// with the one form.
#include <cstdio>
#include <memory>

#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/Runtime.h"
#include "platform/ErrorLine.h"
#include "platform/Host.h"

int main(int argc, char** argv) {
    if (const auto status = HandleCommandLine(argc, argv, stdout)) return *status;
    std::unique_ptr<platform::Host> host;
    try {
        host = platform::OpenHost();
    } catch (const platform::DriverError& e) {
        std::fprintf(stderr, "%s\n",
                     platform::ErrorLine("Tarnavel", platform::System::Report::Failure, 0, e.what())
                         .c_str());
        return 1;
    }
    return vb::Run<Form1>(host->drivers());
}
