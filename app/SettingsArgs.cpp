/*
 * Picks two options out of a command line and passes over the rest. ReadSettingsArgs splits each
 * argument at "=" and matches the name through SameName; TakesValue uses the same comparison on
 * the whole argument, so "--text=hi" does not count as waiting for a value.
 */
#include "app/SettingsArgs.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

using Options = platform::Console::Options;

constexpr std::string_view kText = "--text";
constexpr std::string_view kTexture = "--texture";

}  // namespace

bool SameName(std::string_view arg, std::string_view name, Options options) {
    if (options != Options::Windows) return arg == name;
    return arg.size() == name.size() &&
           std::equal(arg.begin(), arg.end(), name.begin(), [](char a, char b) {
               // Only the argument's side is lowered, so `name` must already be lower case.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

bool TakesValue(std::string_view arg, Options options) {
    return SameName(arg, kText, options) || SameName(arg, kTexture, options);
}

SettingsArgs ReadSettingsArgs(std::span<char* const> args, Options options) {
    SettingsArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") break;
        std::string_view name = arg;
        std::optional<std::string_view> value;
        // Cuts at the first "=", so "--text=a=b" gives the words "a=b".
        if (const auto equals = arg.find('='); equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const bool text = SameName(name, kText, options);
        if (!text && !SameName(name, kTexture, options)) continue;
        if (!value) {
            if (i + 1 == args.size())
                return {
                    {},
                    std::string(arg) + (text ? " needs the words to show" : " needs a BMP file")};
            // Taken whatever it looks like, even "--" or another option's name.
            value = args[++i];
        }
        if (text) {
            out.settings.words = std::string(*value);
        } else {
            // An empty file name is refused, while empty words are accepted above.
            if (value->empty()) return {{}, std::string(name) + " needs a BMP file, not \"\""};
            out.settings.strip = std::string(*value);
        }
    }
    return out;
}
