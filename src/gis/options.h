// Command lines of the GIS commands: "--name value" or "--name=value",
// flags alone, one positional argument where the command takes one.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestran::gis {

struct known_option {
    std::string name;  // without the dashes
    bool takes_value = false;
};

struct parsed_options {
    std::map<std::string, std::string> values;  // flags hold ""
    std::vector<std::string> positional;
    bool has(const std::string& name) const { return values.contains(name); }
    std::optional<std::string> value(const std::string& name) const;
};

// Parses `args` against the options of a command; on a bad command line sets
// `error` to a sentence saying what is wrong and gives nothing. "--" ends
// the options.
std::optional<parsed_options> parse_options(std::span<const std::string> args, std::span<const known_option> known,
                                            std::string& error);

}  // namespace kestran::gis
