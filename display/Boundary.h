// What every DirectDraw call goes through: its failures from below become error numbers at
// the call, and an installed observer sees the call, as text, before it acts.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "display/CallObserver.h"
#include "display/DirectDraw.h"
#include "display/Text.h"
#include "platform/DriverError.h"
#include "platform/Error.h"
#include "platform/System.h"

namespace dx7::detail {

// The observer SetCallObserver installed, or nullptr.
extern CallObserver* observer;

[[noreturn]] void Raise(std::int32_t number, const std::string& what);

// The one place where failures from below become the program's error numbers: every call
// runs its body through here, so nothing but platform::Error leaves a call.
template <class Body>
decltype(auto) AtBoundary(std::string_view call, std::int32_t driverError, Body&& body) {
    try {
        return body();
    } catch (const platform::Error&) {
        throw;
    } catch (const platform::FileError& e) {
        switch (e.WhatKind()) {
            case platform::FileError::Kind::NotFound:
                Raise(platform::kErrFileNotFound, "File not found: " + e.Path());
            case platform::FileError::Kind::TooLarge:
                Raise(platform::kErrInvalidFileFormat,
                      "Invalid file format: " + e.Path() + ": " + e.what());
            case platform::FileError::Kind::Access:
                break;
        }
        Raise(platform::kErrFileAccess, "Path/File access error: " + e.Path() + ": " + e.what());
    } catch (const platform::DriverError& e) {
        Raise(driverError, std::string(call) + ": " + e.what());
    } catch (const text::FontError& e) {
        Raise(DDERR_GENERIC, e.what());
    } catch (const std::bad_alloc&) {
        Raise(DDERR_OUTOFMEMORY, std::string(call) + ": out of memory");
    } catch (const std::exception& e) {
        Raise(DDERR_GENERIC, std::string(call) + ": " + e.what());
    }
}

// A call and its arguments as an observer sees them; built only when one is installed.
class CallText {
  public:
    CallText(std::string_view target, std::string_view name);
    CallText& Dec(std::int64_t v);
    CallText& Hex(std::int32_t v);
    CallText& Rect(const RECT& r);
    CallText& Quote(std::string_view v);
    CallText& Word(std::string_view v);
    CallText& Desc(const DDSURFACEDESC2& d);
    std::string Done();

  private:
    CallText& Add(const std::string& arg);
    std::string text_;
};

// Lets an observer see the call and fail it.
template <class Describe>
void Announce(std::string_view name, Describe&& describe) {
    if (!observer) return;
    const std::string text = describe();
    if (std::int32_t injected = observer->OnCall(name, text))
        Raise(injected, std::string(name) + " failed");
}

}  // namespace dx7::detail
