// The forms runtime: it creates the program's one form from its stored description,
// raises its events, and offers the few operations the form calls. It is the program's
// only entry (Run). Events reach the form only from inside DoEvents once Load runs.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Platform.h"
#include "platform/Settings.h"

namespace vb {

using Error = platform::Error;

// The form as it is stored: caption, border, scale and icon; position and client size
// in twips.
struct FormDescription {
    std::string Caption;
    int BorderStyle = 2;                                       // 0: no border and no title bar
    int ScaleMode = 1;                                         // 3: pixels
    std::span<const std::uint8_t> Icon;                        // .ico file
    int Left = 0, Top = 0, ClientWidth = 0, ClientHeight = 0;  // twips
};

inline constexpr int kTwipsPerPixel = 15;

class Form {
  public:
    explicit Form(FormDescription description) : description_(std::move(description)) {}
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const FormDescription& Description() const { return description_; }

    // The window's native handle, read anew at every call.
    std::intptr_t hWnd() const;
    // Makes the form visible, not modal.
    void Show();

    // Event handlers, bound by the form.
    virtual void Form_Load() {}
    virtual void Form_Click() {}
    virtual void Form_Paint() {}
    // The window is being closed by other means than the program: the window manager,
    // or SIGINT / SIGTERM.
    virtual void Form_QueryUnload() {}

  private:
    FormDescription description_;
};

// Dispatches every pending event, each handler running to completion on the caller's
// stack, and returns. Never waits.
void DoEvents();

struct AppObject {
    // The directory of the program file, without a trailing separator.
    std::string Path() const;
};
inline constexpr AppObject App{};

// A colour value: red in the low byte, then green, then blue.
constexpr std::int32_t RGB(int red, int green, int blue) {
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

// Ends the program at once: no statement or handler of the program runs after it;
// the runtime releases the form and everything it holds.
[[noreturn]] void End();

// The error an error route caught. A program that ends while it is set ends with
// that error reported and a failing exit status.
struct ErrObject {
    std::int32_t Number = 0;
    std::string Description;
    ErrObject& operator=(const Error& e) {
        Number = e.Number();
        Description = e.Description();
        return *this;
    }
    void Clear() { *this = ErrObject{}; }
};
extern ErrObject Err;

// A text built into the program that the person running it may replace with their own
// (Settings::words): during a run that has their words it reads as those, otherwise as the
// program's own.
class ChosenWords {
  public:
    constexpr explicit ChosenWords(std::string_view builtIn) : builtIn_(builtIn) {}
    operator std::string_view() const;

  private:
    std::string_view builtIn_;
};
std::ostream& operator<<(std::ostream& out, const ChosenWords& words);

// Signed 32-bit addition that raises Overflow instead of wrapping.
std::int32_t CheckedAdd(std::int32_t a, std::int32_t b);

// Runs a program: creates the form with `make`, raises Load, and returns the process
// exit status once the program has ended: 0 after End, 1 after an error report. With
// `settings`, ChosenWords read as the person's words, and the program's own strip, App.Path
// + "/texture.bmp", is read from the person's file instead, at every read. Settings that
// cannot be shown whole end the run with one line before the display is touched.
int RunForm(const platform::Drivers& drivers, const std::function<std::unique_ptr<Form>()>& make,
            const platform::Settings& settings = {});

template <class F>
int Run(const platform::Drivers& drivers, const platform::Settings& settings = {}) {
    return RunForm(
        drivers, [] { return std::make_unique<F>(); }, settings);
}

// What is wrong with `words` as the banner's text, empty when nothing is: empty, not UTF-8,
// holding a control character, or wider than the banner has room for in its face.
std::string WordsFault(platform::Fonts& fonts, std::string_view words);

// The banner's face and the room its text has on the overlay (drawn at x 5 of 300).
inline constexpr std::string_view kBannerFace = "Verdana";
inline constexpr double kBannerPoints = 22;
inline constexpr int kBannerTextRoom = 295;

}  // namespace vb
