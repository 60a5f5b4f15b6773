#pragma once
// Text without the blanks around it.

#include <string>
#include <string_view>

namespace Platform {

// The text without the given characters at its start and end (by default spaces, tabs and line
// ends); empty when it holds nothing else.
inline std::string trimmedText(std::string_view text, std::string_view blanks = " \t\r\n")
{
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

} // namespace Platform
