// The drivers of the system the program was built for, made once by the entry point: the
// window system's display and events, the system services and the fonts. Which drivers these
// are is settled by the build (one host library is linked); nothing above sees their types.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Saver.h"
#include "platform/Settings.h"

namespace platform {

class Host {
  public:
    virtual ~Host() = default;
    // Valid for the host's lifetime.
    virtual const platform::Drivers& Drivers() = 0;
};

// Where the program speaks to a person before and outside its drivers: the answer to --help
// or --version, and the line of a start that failed.
class Console {
  public:
    // Windows: /?, -?, /help and -h ask for help too, and the help speaks of that system.
    enum class Options { Posix, Windows };
    virtual ~Console() = default;
    virtual Options Style() const = 0;
    // Shows text a person asked for on standard output, or where a person sees it when the
    // program has none (a message box on Windows). Returns the system's words for why it
    // could not be written, empty when it was.
    virtual std::string Answer(const std::string& text) = 0;
    // The one line (no line break) on why the program cannot start: on standard error, or
    // likewise where a person sees it. Never throws.
    virtual void Fail(const std::string& line) = 0;
    // From now on Fail writes to standard error alone: the program is a hack in a window
    // another program gave, where the runtime draws its failures.
    virtual void KeepToStandardError() {}
};

// Called first of all, before any library code (or a sanitizer's checks) meets them: the limits
// the process runs under (descriptors, stack) raised where they are below what the program
// needs and may be; empty, or why they cannot, for the one line.
std::string CheckProcessLimits();

// Made first, before the command line is read: on Windows this attaches the console the
// program was started from, if any.
std::unique_ptr<Console> OpenConsole();

// The command line as UTF-8, the program's name first: `argv` where that is what the system
// gives (POSIX), else the system's own (Windows converts its UTF-16). Throws DriverError for
// one that is not text (an unpaired UTF-16 surrogate).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The words and the strip this system keeps for the program by its own means (Windows: the
// screensaver's settings dialog, in the registry; the web: the page's query); the command
// line wins over them. Throws DriverError when what is kept cannot be read as text.
Settings StoredSettings();

// Throws DriverError when a driver cannot start at all (no display is not such a failure:
// that shows when the window is made).
std::unique_ptr<Host> OpenHost();
// The drivers for running as a screensaver the way `request` asks (not Kind::None); nullptr
// when the request was served without running the program (settings there are none of, said
// so). Throws DriverError as OpenHost does, and where this system has no such way.
std::unique_ptr<Host> OpenSaverHost(const SaverRequest& request);

}  // namespace platform
