// System services on Windows: the clock, the program's directory, reading a file, requests to
// end from the console (Ctrl+C, Ctrl+Break, the console closing, log-off, shutdown), and error
// reports on standard error or, where the program has none, in a message box.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/System.h"

namespace platform::win32 {

class Win32System final : public System {
  public:
    // Throws DriverError when its events cannot be made.
    Win32System();
    ~Win32System() override;
    Win32System(const Win32System&) = delete;
    Win32System& operator=(const Win32System&) = delete;

    std::uint32_t TicksMs() override;
    std::string ProgramDirectory() const override;
    std::string NativePath(const std::string& path) const override;
    std::vector<std::uint8_t> ReadFile(const std::string& path, std::size_t maxBytes) override;
    void WatchTermination(bool on) override;
    bool TakeTerminationRequest() override;
    void ReportError(const std::string& line, Report kind) override;

    // Signalled while a request to end is pending, so a wait for events can end on it.
    void* TerminationEvent() const { return termination_; }
    // Runs before a message box: gives the display back so the box can be seen, and returns
    // the box's title.
    std::function<std::wstring()> beforeAlert;
    // Whether a line with no console to go to is shown in a box; a saver's window shows it
    // instead.
    bool boxes = true;
    // Shows the line and waits until it is dismissed: an error box (tests watch it instead).
    std::function<void(const std::string& line, const std::wstring& title)> showBox;

    // Called by the console's handler thread.
    bool OnConsoleRequest(unsigned long type);

  private:
    void* termination_ = nullptr;  // manual reset
    void* finished_ = nullptr;     // set once the program stops watching: shutdown is done
    std::atomic<int> requests_{0};
    bool watching_ = false;
};

enum class Stream { Output, Error };
enum class BoxKind { Information, Error };

// Writes `text` (lines ending in \n) to the standard stream: UTF-16 to a console, UTF-8 with
// CRLF line ends to a file or a pipe. False when the process has no such stream or the write
// failed; `fault` then gets the system's words, empty for no stream.
bool WriteStandard(Stream stream, const std::string& text, std::string* fault = nullptr);
// Whether the process has that standard stream: a console or a redirect.
bool HasStandard(Stream stream);
// A message box with the text (UTF-8), on top and in the foreground, until it is dismissed.
void ShowBox(const std::string& text, const std::wstring& title, BoxKind kind);

// Makes the console of the process that started this one (a command prompt) this program's
// standard output and error where the parent gave none, so what the program says shows there
// and Ctrl+C reaches it. Nothing happens when there is no such console.
void AttachParentConsole();

}  // namespace platform::win32
