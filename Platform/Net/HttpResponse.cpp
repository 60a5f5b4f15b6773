/*
 * Reads Content-Length from the response headers, keeping a missing or malformed length apart from
 * one too large to hold.
 */
#include "Platform/Net/HttpResponse.hpp"

#include <charconv>

namespace Platform {

std::optional<HttpLength> parseHttpLength(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    // For " 42 " start is 1 and the last digit is at 2, so two characters remain.
    text = text.substr(start, text.find_last_not_of(" \t") + 1 - start);
    HttpLength length;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), length.bytes);
    // from_chars takes a sign that HTTP does not; digits past the type's range are still digits.
    if (text.front() == '-' || end != text.data() + text.size())
        return std::nullopt;
    // Twenty nines overflow 64 bits but are all digits, so end reaches the end of the text and
    // beyondRange is set.
    if (failure == std::errc::result_out_of_range)
        return HttpLength{0, true};
    if (failure != std::errc())
        return std::nullopt;
    return length;
}

// Missing, malformed and oversized lengths all give -1; contentLengthBeyondRange singles out the
// last.
std::int64_t HttpResponse::expectedContentLength() const
{
    const auto text = headers.value("Content-Length");
    const auto length = text ? parseHttpLength(*text) : std::nullopt;
    return length && !length->beyondRange ? length->bytes : -1;
}

bool HttpResponse::contentLengthBeyondRange() const
{
    const auto text = headers.value("Content-Length");
    const auto length = text ? parseHttpLength(*text) : std::nullopt;
    return length && length->beyondRange;
}

} // namespace Platform
