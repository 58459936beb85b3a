/*
 * Sorts a command line into named values and positional arguments in one pass from left to right.
 * The first argument that breaks a rule ends the pass with a message and no result, so a caller
 * never sees half-parsed options.
 */
#include "gis/options.h"

#include <algorithm>

namespace kestran::gis {

std::optional<std::string> parsed_options::value(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::optional<parsed_options> parse_options(std::span<const std::string> args, std::span<const known_option> known,
                                            std::string& error) {
    parsed_options parsed;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is positional, but "-5" is refused as an unknown option unless "--" came
        // before it.
        if (options_ended || !arg.starts_with("-") || arg == "-") {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (!arg.starts_with("--")) {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        const std::size_t equals = arg.find('=');
        // For "--out=a.shp" the equals sign is at 5, so the name is the 3 characters from 2,
        // "out".
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const auto option =
            std::find_if(known.begin(), known.end(), [&](const known_option& s) { return s.name == name; });
        if (option == known.end()) {
            error = "unknown option '--" + name + "'";
            return std::nullopt;
        }
        // Tested before the flag and value branches, so a repeated flag is refused too.
        if (parsed.has(name)) {
            error = "option '--" + name + "' given twice";
            return std::nullopt;
        }
        if (!option->takes_value) {
            if (equals != std::string::npos) {
                error = "option '--" + name + "' takes no value";
                return std::nullopt;
            }
            parsed.values[name] = "";
            continue;
        }
        if (equals != std::string::npos) {
            // "--out=" stores an empty value, and later equals signs stay part of the value.
            parsed.values[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // Takes the next argument whatever it looks like, even one starting with dashes, and
            // steps past it so that it is not parsed again.
            parsed.values[name] = args[++i];
        } else {
            error = "option '--" + name + "' needs a value";
            return std::nullopt;
        }
    }
    return parsed;
}

}  // namespace kestran::gis
