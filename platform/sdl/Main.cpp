/*
 * Lets the command line settle the run first: given a status, main returns before any backend
 * exists.
 */
#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/Runtime.h"
#include "platform/sdl/SdlBackend.h"
int main(int argc, char** argv) {
    if (const auto status = HandleCommandLine(argc, argv, stdout)) return *status;
    platform::SdlBackend backend;
    return vb::Run<Form1>(backend);
}
