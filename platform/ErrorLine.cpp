#include "platform/ErrorLine.h"

#include "platform/Error.h"
#include "platform/Escape.h"

namespace platform {

std::string ErrorLine(std::string_view program, System::Report kind, std::int32_t number,
                      std::string_view description, PriorError prior) {
    std::string line(program);
    line += kind == System::Report::RunTimeError ? ": run-time error" : ": error";
    if (number != 0) line += " '" + FormatErrorNumber(number) + "'";
    line.append(": ").append(description);
    if (prior.number != 0 && prior.number != number)
        line.append("; after error '")
            .append(FormatErrorNumber(prior.number))
            .append("': ")
            .append(prior.description);
    // Names in it come from outside (a folder's, a system's message): one line, whatever
    // they hold.
    return EscapeForLine(line);
}

}  // namespace platform
