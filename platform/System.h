// The system services contract: the millisecond clock, where the program lives, reading its
// one file, requests from outside to end (SIGINT, SIGTERM, SIGHUP; Ctrl+C or a console
// closing on Windows), and telling a person why the program ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/DriverError.h"
#include "platform/Error.h"

namespace platform {

// A file that could not be read: what kind of fault, the path, and the system's words for it.
class FileError : public DriverError {
  public:
    enum class Kind { NotFound, Access, TooLarge };
    FileError(Kind kind, std::string path, const std::string& detail)
        : DriverError(detail), kind_(kind), path_(std::move(path)) {}
    Kind WhatKind() const { return kind_; }
    const std::string& Path() const { return path_; }

  private:
    Kind kind_;
    std::string path_;
};

class System {
  public:
    virtual ~System() = default;

    // Milliseconds from a monotonic clock at 1 ms resolution; wraps at 2^32. Never throws.
    virtual std::uint32_t TicksMs() = 0;
    // The directory that holds the program file (not the working directory), without a
    // trailing separator. Throws DriverError if it cannot be found.
    virtual std::string ProgramDirectory() const = 0;
    // `path` (names joined with '/') as this system writes paths, for what the program says:
    // on Windows with backslashes, so an error line shows one kind of separator.
    virtual std::string NativePath(const std::string& path) const { return path; }
    // The whole regular file at `path`. Throws FileError: NotFound when it does not exist,
    // TooLarge past `maxBytes` (checked before anything is read), Access otherwise.
    virtual std::vector<std::uint8_t> ReadFile(const std::string& path, std::size_t maxBytes) = 0;

    // Between WatchTermination(true) and (false), requests to end are caught and kept rather
    // than ending the process; (false) forgets one not taken. On POSIX systems they are caught
    // from the system object's start until the process exits (one during start-up is kept for
    // the watch); on Windows a second Ctrl+C ends it the usual way, should shutdown hang.
    virtual void WatchTermination(bool on) = 0;
    // Whether a request to end arrived since the last call; clears it. Never waits.
    virtual bool TakeTerminationRequest() = 0;

    // What became of a picture read from `path`: `failure` is the error it raised, number 0
    // once it was read. The program goes on after a picture it could not read again (a loss
    // of the display keeps the last frame); a system may show a person why. By default
    // nothing. Never throws.
    virtual void PictureRead(const std::string& /*path*/, const Error& /*failure*/) {}

    enum class Report {
        Failure,       // the program could not do its work (a missing strip, no display)
        RunTimeError,  // an error no routine of the program caught
    };
    // The one line (no line break) that says why the program is ending: on standard error
    // where the process has one. A system whose programs often run without a console (Windows)
    // shows it where a person sees it when there is none, and may wait until it is dismissed.
    // Never throws.
    virtual void ReportError(const std::string& line, Report kind) = 0;
};

}  // namespace platform
