// The line the program leaves when it ends on an error, as every part that writes one has it.
#include <gtest/gtest.h>

#include "platform/ErrorLine.h"
#include "platform/ErrorNumbers.h"

namespace {

using Report = platform::System::Report;

// The expected lines fix the format piece by piece. Number 0 leaves out the quoted number, small
// numbers are written in decimal and an HRESULT in hexadecimal. A prior error follows after ";
// after" with its own number and text, unless it equals the error being reported.
TEST(ErrorLine, NamesTheProgramTheKindTheNumbersAndWhatFailed) {
    // An empty prior means that no other error was being handled. In the row with the newline, the
    // description holds the real control byte and the expected line holds a backslash and an n,
    // two printable characters.
    struct Case {
        const char* name;
        Report kind;
        std::int32_t number;
        const char* description;
        platform::PriorError prior;
        const char* line;
    } cases[] = {
        {"a plain error",
         Report::Failure,
         0,
         "cannot open the display",
         {},
         "Tarnavel: error: cannot open the display"},
        {"a numbered error",
         Report::Failure,
         platform::kErrFileNotFound,
         "File not found: texture.bmp",
         {},
         "Tarnavel: error '53': File not found: texture.bmp"},
        {"a run-time error",
         Report::RunTimeError,
         platform::kErrObjectNotSet,
         "Object variable not set",
         {},
         "Tarnavel: run-time error '91': Object variable not set"},
        {"an HRESULT in hexadecimal",
         Report::RunTimeError,
         platform::kErrFail,
         "Show: no window",
         {},
         "Tarnavel: run-time error '0x80004005': Show: no window"},
        {"while another error was handled",
         Report::RunTimeError,
         platform::kErrObjectNotSet,
         "Object variable not set",
         {platform::kErrFileNotFound, "File not found: texture.bmp"},
         "Tarnavel: run-time error '91': Object variable not set; after error '53': File not "
         "found: texture.bmp"},
        {"the same error again is said once",
         Report::Failure,
         platform::kErrFileNotFound,
         "File not found: texture.bmp",
         {platform::kErrFileNotFound, "File not found: texture.bmp"},
         "Tarnavel: error '53': File not found: texture.bmp"},
        {"a name with a newline, an escape and a stray byte stays one line",
         Report::Failure,
         platform::kErrFileNotFound,
         "File not found: /a\nb\x1b[31m\xff/texture.bmp",
         {},
         "Tarnavel: error '53': File not found: /a\\nb\\x1b[31m\\xff/texture.bmp"},
    };
    // The trace puts the row's name into a failure message, since all rows share one assertion.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole line is compared, not a piece of it, so a change of punctuation or order also
        // fails.
        EXPECT_EQ(platform::ErrorLine("Tarnavel", c.kind, c.number, c.description, c.prior),
                  c.line);
    }
}

}  // namespace
