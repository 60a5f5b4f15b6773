/*
 * Small helpers behind the templates of the header: reading a date from text, comparing two dates
 * and dropping null entries from a dictionary. They share no state and can be called in any order.
 */
#include "Client/Foundation/Extensions.hpp"

#include <charconv>

namespace Extensions {

Platform::Date dateWithStringTimeIntervalSince1970(std::string_view text)
{
    // The leading number as the platform's string-to-double reads it: white space, then
    // an optional sign, in any locale.
    std::size_t pos = text.find_first_not_of(" \t\n\r\f\v");
    // Blank or empty text ends here with a default date, before text[pos] is read.
    if (pos == std::string_view::npos)
        return {};
    bool negative = false;
    // The sign is taken by hand because from_chars refuses a leading plus. " -12.5x" gives 12.5
    // here and -12.5 in the result.
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    double seconds = 0;
    const auto [end, ec] =
        std::from_chars(text.data() + pos, text.data() + text.size(), seconds, std::chars_format::general);
    // Text without a number and a number out of range, such as "1e999", both give 0.
    if (ec != std::errc() || end == text.data() + pos)
        seconds = 0;
    return Platform::Date{negative ? -seconds : seconds};
}

bool isWithinHours(const Platform::Date &date, std::int64_t hours, const Platform::Date &other)
{
    // Two hours give a span of 7200 seconds; a date exactly 7200 away fails, and zero hours accept
    // nothing.
    const double span = static_cast<double>(hours) * 3600.0;
    return date.secondsSince1970 > other.secondsSince1970 - span &&
           date.secondsSince1970 < other.secondsSince1970 + span;
}

Platform::Dictionary prunedDictionary(const Platform::Dictionary &dictionary)
{
    Platform::Dictionary result;
    // Only this level is pruned; nulls inside nested values stay.
    for (const auto &[key, value] : dictionary)
        if (!value.isNull())
            result.emplace(key, value);
    return result;
}

} // namespace Extensions
