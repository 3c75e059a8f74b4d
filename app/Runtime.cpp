#include "app/Runtime.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "display/Text.h"
#include "display/TextUtf8.h"
#include "platform/ErrorLine.h"
#include "platform/Pacer.h"
#include "resources/Icon.h"

namespace vb {

ErrObject Err;

namespace {

// Thrown by End; not an Error, so no error route of the program can catch it.
struct EndRequest {};

// An error that left an event handler: the runtime reports it and ends the program.
struct UnhandledError {
    Error error;
};

struct RunState {
    const platform::Drivers* drivers = nullptr;
    Form* form = nullptr;
    const std::string* words = nullptr;
    // Presents counted at the DoEvents before, and the DoEvents since the last present.
    std::uint32_t presents = 0;
    int callsSincePresent = 0;
};
RunState state;

RunState& Running() {
    if (!state.form) throw Error(platform::kErrObjectNotSet, "no form is running");
    return state;
}

void Raise(void (Form::*handler)()) {
    try {
        (Running().form->*handler)();
    } catch (const Error& e) {
        throw UnhandledError{e};
    } catch (const std::bad_alloc&) {
        throw UnhandledError{Error(platform::kErrOutOfMemory, "Out of memory")};
    }
}

void Dispatch(platform::Event event) {
    switch (event) {
        case platform::Event::Click:
            Raise(&Form::Form_Click);
            break;
        case platform::Event::Paint:
            Raise(&Form::Form_Paint);
            break;
        case platform::Event::Close:
            Raise(&Form::Form_QueryUnload);
            break;
    }
}

// The system services with one file answered from elsewhere: the person's strip in place of
// the program's own, at every read, and named in what is said about it.
class StripChoice final : public platform::System {
  public:
    StripChoice(platform::System& system, std::string strip)
        : system_(system), strip_(std::move(strip)) {}

    std::uint32_t TicksMs() override { return system_.TicksMs(); }
    std::string ProgramDirectory() const override { return system_.ProgramDirectory(); }
    std::string NativePath(const std::string& path) const override {
        return IsOwnStrip(path) ? strip_ : system_.NativePath(path);
    }
    std::vector<std::uint8_t> ReadFile(const std::string& path, std::size_t maxBytes) override {
        return system_.ReadFile(IsOwnStrip(path) ? strip_ : path, maxBytes);
    }
    void WatchTermination(bool on) override { system_.WatchTermination(on); }
    bool TakeTerminationRequest() override { return system_.TakeTerminationRequest(); }
    void ReportError(const std::string& line, Report kind) override {
        system_.ReportError(line, kind);
    }

  private:
    // The path the program spells its strip with: App.Path + "/texture.bmp".
    bool IsOwnStrip(const std::string& path) const {
        if (!path.ends_with("/texture.bmp")) return false;
        try {
            return path == system_.ProgramDirectory() + "/texture.bmp";
        } catch (const platform::DriverError&) {
            return false;
        }
    }

    platform::System& system_;
    std::string strip_;
};

// A pass makes two DoEvents (its own and the loop's) and then flips, which waits for the
// refresh; a return to the display makes one more before its flip. A pass that ends before
// its flip (every one fails after a failed reload, until the next loss) would go round at
// once; so from the third DoEvents in a row with no present, each waits for an event or the
// next refresh, and while no present comes, a refresh more each time up to kIdleWaitMs: the
// picture cannot change without an event, and a wake at every refresh would cost as much as
// the animation. Away, the look at the display waits already.
void PaceIdlePasses(RunState& run) {
    constexpr int kIdleWaitMs = 100;
    platform::Display& display = *run.drivers->display;
    const std::uint32_t presents = display.PresentCount();
    if (presents != run.presents || !display.Active()) {
        run.presents = presents;
        run.callsSincePresent = 0;
        return;
    }
    if (++run.callsSincePresent < 3) return;
    const int hz = display.RefreshRateHz();
    const int periodMs = 1000 / (hz > 0 ? hz : platform::Pacer::kUnknownRefreshHz);
    run.drivers->events->WaitForEvent(
        std::min(kIdleWaitMs, periodMs * (run.callsSincePresent - 2)));
}

void CreateWindow(platform::Display& display, const FormDescription& d) {
    platform::WindowDesc w;
    w.caption = d.Caption;
    w.borderless = d.BorderStyle == 0;
    w.left = d.Left / kTwipsPerPixel;
    w.top = d.Top / kTwipsPerPixel;
    w.width = d.ClientWidth / kTwipsPerPixel;
    w.height = d.ClientHeight / kTwipsPerPixel;
    if (!d.Icon.empty()) w.icon = resources::DecodeIco(d.Icon);
    display.CreateWindow(w);
}

// Settings that cannot be shown as they are.
struct SettingsFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Why the program ended: its one line, and what a person can do about it where the line is
// drawn in a screensaver's window.
struct Failure {
    platform::System::Report kind;
    std::string line;
    std::string hint;
};

Failure Failed(const std::string& caption, platform::System::Report kind, std::int32_t number,
               const std::string& description, bool settings = false) {
    Failure f{
        kind,
        platform::ErrorLine(caption, kind, number, description, {Err.Number, Err.Description}),
        {}};
    if (settings)
        f.hint = "Choose other words or another strip in the screensaver's settings.";
    else if (number == platform::kErrFileNotFound || number == platform::kErrFileAccess ||
             number == platform::kErrInvalidFileFormat)
        f.hint =
            "Put texture.bmp beside the program, or choose a strip in the screensaver's "
            "settings.";
    return f;
}

// `text` in lines of at most `width` pixels, broken at spaces, and inside a word too long
// for a line of its own.
std::vector<std::string> Wrapped(text::Font& font, std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        text::NextCodePoint(text, pos);
        const std::string_view glyph = text.substr(start, pos - start);
        if (glyph == " " && line.empty()) continue;
        std::string longer = line + std::string(glyph);
        if (line.empty() || font.MeasureWidth(longer) <= width) {
            line = std::move(longer);
            continue;
        }
        // Back to the last space, if the line has one; else the word is broken here.
        const std::size_t space = line.rfind(' ');
        std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (space != std::string::npos) line.resize(space);
        lines.push_back(std::move(line));
        line = glyph == " " ? rest : rest + std::string(glyph);
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Once the program has ended on `failure` in a screensaver's window, the line and the hint
// stay drawn there, white on black in a small frame the window scales up, until the window
// goes, a request to end comes or (Windows' /s) the saver's usual input. No routine of the
// program runs: its form is gone.
void KeepFailureShown(const platform::Drivers& drivers, const FormDescription& description,
                      const Failure& failure) {
    constexpr int kWidth = 256, kHeight = 144, kMargin = 8;
    platform::Display& display = *drivers.display;
    try {
        if (display.WindowHandle() == 0) {
            CreateWindow(display, description);
            display.ShowWindow();
        }
        std::vector<std::uint16_t> pixels(kWidth * kHeight, 0);
        const text::Target target{pixels.data(), kWidth, kWidth, kHeight};
        const std::shared_ptr<text::Font> font = text::Font::Default(*drivers.fonts);
        const std::uint16_t white = platform::Pack(0xFFFFFF, display.Format());
        int y = kMargin;
        for (const std::string& paragraph : {failure.line, failure.hint}) {
            for (const std::string& line : Wrapped(*font, paragraph, kWidth - 2 * kMargin)) {
                if (y + font->CellHeight() > kHeight) break;
                font->Draw(target, kMargin, y, line, white);
                y += font->CellHeight();
            }
            y += font->CellHeight() / 2;
        }
        const platform::FrameView frame{pixels.data(), kWidth, kWidth, kHeight};
        display.Present(frame, {});
        for (;;) {
            drivers.events->WaitForEvent(1000);
            platform::Event event;
            while (drivers.events->Poll(event))
                if (event == platform::Event::Paint)
                    display.Present(frame, {});
                else
                    return;
            if (drivers.system->TakeTerminationRequest()) return;
        }
    } catch (const platform::DriverError&) {
        // The window went or cannot be drawn in: the line is on standard error.
    } catch (const text::FontError&) {
    }
}

}  // namespace

ChosenWords::operator std::string_view() const {
    return state.words ? std::string_view(*state.words) : builtIn_;
}

std::ostream& operator<<(std::ostream& out, const ChosenWords& words) {
    return out << std::string_view(words);
}

std::string WordsFault(platform::Fonts& fonts, std::string_view words) {
    // Far more than 295 pixels hold; kept short so measuring costs nothing.
    constexpr std::size_t kMaxBytes = 1000;
    if (words.empty()) return "the words to show are empty";
    if (words.size() > kMaxBytes)
        return "the words to show are " + std::to_string(words.size()) +
               " bytes long, far wider than the banner";
    for (std::size_t pos = 0; pos < words.size();) {
        const std::size_t start = pos;
        const char32_t code = text::NextCodePoint(words, pos);
        if (code == text::kReplacementCharacter && words.substr(start, pos - start) != "\uFFFD")
            return "the words to show are not UTF-8 text: \"" + std::string(words) + "\"";
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            return "the words to show hold a control character: \"" + std::string(words) + "\"";
    }
    int width = 0;
    try {
        width = text::Font::Open(fonts, kBannerFace, kBannerPoints)->MeasureWidth(words);
    } catch (const text::FontError& e) {
        return e.what();
    }
    if (width > kBannerTextRoom)
        return "the words to show, \"" + std::string(words) + "\", are " + std::to_string(width) +
               " pixels wide in the banner's face; " + std::to_string(kBannerTextRoom) + " fit";
    return {};
}

std::intptr_t Form::hWnd() const {
    return Running().drivers->display->WindowHandle();
}

void Form::Show() {
    try {
        Running().drivers->display->ShowWindow();
    } catch (const platform::DriverError& e) {
        throw Error(platform::kErrFail, std::string("Show: ") + e.what());
    }
}

void DoEvents() {
    RunState& run = Running();
    PaceIdlePasses(run);
    platform::Event event;
    while (run.drivers->events->Poll(event)) Dispatch(event);
    // A termination request is one more pending event.
    if (run.drivers->system->TakeTerminationRequest()) Raise(&Form::Form_QueryUnload);
}

std::string AppObject::Path() const {
    try {
        return Running().drivers->system->ProgramDirectory();
    } catch (const platform::DriverError& e) {
        throw Error(platform::kErrFileAccess, std::string("Path/File access error: ") + e.what());
    }
}

void End() {
    throw EndRequest{};
}

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
    std::int32_t sum;
    if (__builtin_add_overflow(a, b, &sum)) throw Error(platform::kErrOverflow, "Overflow");
    return sum;
}

int RunForm(const platform::Drivers& given, const std::function<std::unique_ptr<Form>()>& make,
            const platform::Settings& settings) {
    std::unique_ptr<platform::System> strip;
    platform::Drivers drivers = given;
    if (settings.strip) {
        strip = std::make_unique<StripChoice>(*given.system, *settings.strip);
        drivers.system = strip.get();
    }
    platform::SetCurrent(&drivers);
    drivers.system->WatchTermination(true);
    Err.Clear();
    std::unique_ptr<Form> form = make();
    const FormDescription description = form->Description();
    const std::string& caption = description.Caption;
    state = RunState{&drivers, form.get(), settings.words ? &*settings.words : nullptr};
    std::optional<Failure> failure;
    try {
        if (settings.words)
            if (const std::string fault = WordsFault(*drivers.fonts, *settings.words);
                !fault.empty())
                throw SettingsFault(fault);
        if (settings.strip && settings.strip->empty())
            throw SettingsFault("the file to read the strip from is named empty");
        CreateWindow(*drivers.display, description);
        Raise(&Form::Form_Load);
        // A form whose Load returned stays up, serving its events, until End.
        for (;;) {
            drivers.events->WaitForEvent(100);
            DoEvents();
        }
    } catch (const EndRequest&) {
        if (Err.Number != 0) {
            ErrObject cause = Err;
            Err.Clear();
            failure =
                Failed(caption, platform::System::Report::Failure, cause.Number, cause.Description);
        }
    } catch (const UnhandledError& u) {
        failure = Failed(caption, platform::System::Report::RunTimeError, u.error.Number(),
                         u.error.Description());
    } catch (const SettingsFault& e) {
        failure = Failed(caption, platform::System::Report::Failure, 0, e.what(), true);
    } catch (const std::exception& e) {
        failure = Failed(caption, platform::System::Report::Failure, 0, e.what());
    }
    // Releasing the form releases its display object, which gives the desktop its mode and
    // window back if the program ended still holding them; only then is the failure told,
    // so a message box is not left under a screen the program still holds.
    form.reset();
    state = RunState{};
    if (failure) {
        drivers.system->ReportError(failure->line, failure->kind);
        if (drivers.failureInWindow) KeepFailureShown(drivers, description, *failure);
    }
    drivers.system->WatchTermination(false);
    platform::SetCurrent(nullptr);
    return failure ? 1 : 0;
}

}  // namespace vb
