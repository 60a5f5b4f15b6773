/*
 * Walks the text one decoded character at a time and either copies its bytes unchanged or writes
 * an escape in their place.
 */
#include "Platform/Core/LogText.hpp"

#include "Platform/Core/Utf16.hpp"

#include <cstdio>

namespace Platform {

namespace {

void appendEscape(std::string &out, const char *format, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

} // namespace

std::string escapedForLog(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = 1;
        const char32_t c = Utf16::decode(text, pos, length);
        // A genuine U+FFFD in the text is three bytes long, so a length of 1 marks a byte that
        // failed to decode.
        const bool malformed = c == 0xFFFD && length == 1;
        if (malformed) {
            appendEscape(out, "\\x%02x", static_cast<unsigned char>(text[pos]));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            appendEscape(out, "\\x%02x", static_cast<unsigned>(c));
        } else if ((c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029) {
            appendEscape(out, "\\u%04x", static_cast<unsigned>(c));
        } else {
            out.append(text, pos, length);
        }
        pos += length;
    }
    return out;
}

} // namespace Platform
