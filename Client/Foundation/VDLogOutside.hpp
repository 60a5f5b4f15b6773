#pragma once
// Text that came from outside (an address, a header, a link, what a server named), as a
// VDLog argument: its control characters and line separators are written escaped ("\\n",
// "\\x1b", "\\u2028"), so it can never start a line of its own in the log:
// VDLog(VDLogLevelInfo, "Opening {}", VDOutside(url)).

#include <fmt/format.h>

#include <string>
#include <string_view>

struct VDOutside {
    std::string_view text;
    explicit VDOutside(std::string_view outside) : text(outside) {}
};

// The text as Platform::escapedForLog writes it, the one escaping of all outside text.
std::string VDEscapedForLog(std::string_view text);

template <> struct fmt::formatter<VDOutside> : fmt::formatter<std::string_view> {
    auto format(const VDOutside &outside, fmt::format_context &context) const
    {
        return fmt::formatter<std::string_view>::format(VDEscapedForLog(outside.text), context);
    }
};
