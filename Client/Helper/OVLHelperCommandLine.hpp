#pragma once
// The helper's own command line: "-command <value>" and "-apppath <path>", single dash.

#include <optional>
#include <string>
#include <vector>

struct OVLHelperCommandLine {
    std::optional<std::string> command;
    std::optional<std::string> appPath;

    // Later occurrences win; anything else on the line is ignored.
    static OVLHelperCommandLine parse(const std::vector<std::string> &arguments);
};
