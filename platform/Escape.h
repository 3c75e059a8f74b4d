// Text from outside (a folder's name, a system's message) made fit for one line of an error
// report: the line must stay one line, and a terminal must not obey what is in it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` with every control character (C0, DEL, and C1 written as UTF-8) and every byte that
// is not part of valid UTF-8 written as an escape: \n, \r, \t, else \xHH (lower-case hex) for
// each byte. Valid printable UTF-8 is kept as it is.
std::string EscapeForLine(std::string_view text);

}  // namespace platform
