#include "app/Runtime.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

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
    platform::Backend* backend = nullptr;
    Form* form = nullptr;
};
RunState state;

volatile std::sig_atomic_t closeRequested = 0;

extern "C" void OnTerminationSignal(int) {
    closeRequested = 1;
}

class SignalGuard {
  public:
    SignalGuard() {
        closeRequested = 0;
        struct sigaction sa {};
        sa.sa_handler = OnTerminationSignal;
        sigemptyset(&sa.sa_mask);
        // A second signal kills the process the usual way, should shutdown hang.
        sa.sa_flags = SA_RESETHAND;
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~SignalGuard() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }

  private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

RunState& Running() {
    if (!state.form) throw Error(91, "no form is running");
    return state;
}

void Raise(void (Form::*handler)()) {
    try {
        (Running().form->*handler)();
    } catch (const Error& e) {
        throw UnhandledError{e};
    } catch (const std::bad_alloc&) {
        throw UnhandledError{Error(7, "Out of memory")};
    }
}

void Report(const std::string& caption, const char* kind, std::int32_t number,
            const std::string& description) {
    std::string line = caption + ": " + kind;
    if (number != 0) line += " '" + platform::FormatErrorNumber(number) + "'";
    line += ": " + description;
    if (Err.Number != 0 && Err.Number != number)
        line +=
            "; after error '" + platform::FormatErrorNumber(Err.Number) + "': " + Err.Description;
    std::fprintf(stderr, "%s\n", line.c_str());
}

void CreateWindow(platform::Backend& backend, const FormDescription& d) {
    platform::WindowDesc w;
    w.caption = d.Caption;
    w.borderless = d.BorderStyle == 0;
    w.left = d.Left / kTwipsPerPixel;
    w.top = d.Top / kTwipsPerPixel;
    w.width = d.ClientWidth / kTwipsPerPixel;
    w.height = d.ClientHeight / kTwipsPerPixel;
    if (!d.Icon.empty()) w.icon = resources::DecodeIco(d.Icon);
    backend.CreateWindow(w);
}

}  // namespace

std::intptr_t Form::hWnd() const {
    return Running().backend->WindowHandle();
}

void Form::Show() {
    try {
        Running().backend->ShowWindow();
    } catch (const platform::BackendError& e) {
        throw Error(-2147467259 /* E_FAIL */, std::string("Show: ") + e.what());
    }
}

void DoEvents() {
    RunState& run = Running();
    platform::Event event;
    while (run.backend->PollEvent(event)) {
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
    // A termination signal is one more pending event.
    if (closeRequested) {
        closeRequested = 0;
        Raise(&Form::Form_QueryUnload);
    }
}

std::string AppObject::Path() const {
    try {
        return Running().backend->ProgramDirectory();
    } catch (const platform::BackendError& e) {
        throw Error(75, std::string("Path/File access error: ") + e.what());
    }
}

void End() {
    throw EndRequest{};
}

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
    std::int32_t sum;
    if (__builtin_add_overflow(a, b, &sum)) throw Error(kErrOverflow, "Overflow");
    return sum;
}

int RunForm(platform::Backend& backend, const std::function<std::unique_ptr<Form>()>& make) {
    platform::SetCurrent(&backend);
    SignalGuard signals;
    Err.Clear();
    int status = 0;
    std::unique_ptr<Form> form = make();
    std::string caption = form->Description().Caption;
    state = RunState{&backend, form.get()};
    try {
        CreateWindow(backend, form->Description());
        Raise(&Form::Form_Load);
        // A form whose Load returned stays up, serving its events, until End.
        for (;;) {
            DoEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (const EndRequest&) {
        if (Err.Number != 0) {
            ErrObject cause = Err;
            Err.Clear();
            Report(caption, "error", cause.Number, cause.Description);
            status = 1;
        }
    } catch (const UnhandledError& u) {
        Report(caption, "run-time error", u.error.Number(), u.error.Description());
        status = 1;
    } catch (const std::exception& e) {
        Report(caption, "error", 0, e.what());
        status = 1;
    }
    // Release everything the form holds, then make sure the desktop is back whatever
    // the program managed to do.
    form.reset();
    state = RunState{};
    try {
        backend.RestoreDisplayMode();
        backend.SetExclusive(false);
    } catch (...) {
    }
    platform::SetCurrent(nullptr);
    return status;
}

}  // namespace vb
