// Text put into an error line: control characters and bytes that are not UTF-8 come out as
// escapes, so the line stays one line and a terminal obeys nothing in it.
#include <gtest/gtest.h>

#include <string>

#include "platform/Escape.h"

namespace {

TEST(EscapeForLine, KeepsPrintableTextAndEscapesTheRest) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain ASCII", "/home/a b/texture.bmp", "/home/a b/texture.bmp"},
        {"empty", "", ""},
        {"a newline", "one\ntwo", "one\\ntwo"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"an escape sequence", "x\x1b[2Jy", "x\\x1b[2Jy"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"valid UTF-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a stray 0xff",
         "a\xff"
         "b",
         "a\\xffb"},
        {"a lone continuation byte", "\x80", "\\x80"},
        {"cut short at the end", "a\xe2\x82", "a\\xe2\\x82"},
        {"a lead byte then ASCII", "\xc3(", "\\xc3("},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"C1 CSI as UTF-8",
         "\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},
        {"U+00A0 is printable", "\xc2\xa0", "\xc2\xa0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::EscapeForLine(c.in), c.out);
    }
}

}  // namespace
