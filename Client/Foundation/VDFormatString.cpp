/*
 * Fills placeholders in a format string from a list of argument texts in one pass from left to
 * right. A helper measures each placeholder and reads its position, if it has one; the main loop
 * then picks the argument and skips the measured length. Text that is no known placeholder is
 * copied as it stands.
 */
#include "Client/Foundation/VDFormatString.hpp"

#include <cctype>

namespace {

// Length of the conversion starting at format[start] (just after '%'), or 0 when the text
// there is no placeholder we fill. position is set for "%N$" forms.
std::size_t conversionLength(std::string_view format, std::size_t start, std::size_t &position)
{
    std::size_t i = start;
    position = 0;
    std::size_t digits = i;
    while (digits < format.size() && std::isdigit(static_cast<unsigned char>(format[digits])))
        ++digits;
    // At most three digits are accepted, so the conversion to a number cannot overflow. For "%2$@"
    // the position is 2 and the length 3, the percent sign not counted.
    if (digits > i && digits - i <= 3 && digits < format.size() && format[digits] == '$') {
        position = std::stoul(std::string(format.substr(i, digits - i)));
        if (position == 0)
            return 0;
        i = digits + 1;
    }
    std::size_t modifiers = 0;
    while (modifiers < 2 && i < format.size() && format[i] == 'l') {
        ++i;
        ++modifiers;
    }
    if (i >= format.size())
        return 0;
    const char kind = format[i];
    // "%ld" and "%lld" are filled like "%d", but "%l@" is not, nor is a width as in "%5d".
    const bool filled = kind == '@' ? modifiers == 0 : (kind == 'd' || kind == 'i' || kind == 'u');
    if (!filled)
        return 0;
    return i - start + 1;
}

} // namespace

std::string VDFormatString(std::string_view format, const std::vector<VDFormatArgument> &arguments)
{
    std::string result;
    result.reserve(format.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            result += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        std::size_t position = 0;
        const std::size_t length = conversionLength(format, i + 1, position);
        if (length == 0) {
            result += format[i];
            continue;
        }
        // Positions count from 1 and leave the running index alone: in "%2$@ %@" the second
        // placeholder takes the first argument. A placeholder without an argument is removed from
        // the text.
        const std::size_t index = position ? position - 1 : next++;
        if (index < arguments.size())
            result += arguments[index].text();
        i += length;
    }
    return result;
}
