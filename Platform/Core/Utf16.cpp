/*
 * Converts UTF-8 to code points and UTF-16 units, and tests or repairs malformed text. The other
 * functions walk the text through forEachCodePoint, which calls decode and advances by the length
 * it reports, so decode must report at least 1 or the walk would not end.
 */
#include "Platform/Core/Utf16.hpp"

namespace Platform::Utf16 {

// The caller must pass a pos below s.size(), as the lead byte is read unchecked.
char32_t decode(std::string_view s, std::size_t pos, std::size_t &length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    // Stays 1 on each early return, so the walk resumes at the very next byte and a truncated
    // sequence gives one U+FFFD per byte.
    length = 1;
    if (lead < 0x80)
        return lead;
    std::size_t need;
    char32_t cp;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return U'\uFFFD';
    }
    if (pos + need >= s.size())
        return U'\uFFFD';
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80)
            return U'\uFFFD';
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the Unicode range: E0 80 80 yields 0,
    // below the 0x800 minimum, and ED A0 80 yields 0xD800.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return U'\uFFFD';
    length = need + 1;
    return cp;
}

std::size_t length(std::string_view utf8)
{
    std::size_t units = 0;
    forEachCodePoint(utf8, [&](char32_t cp, std::size_t, std::size_t) { units += cp >= 0x10000 ? 2 : 1; });
    return units;
}

std::u16string fromUtf8(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    forEachCodePoint(utf8, [&](char32_t cp, std::size_t, std::size_t) {
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the high ten bits, 0x3D, give 0xD83D and the low ten, 0x200,
            // give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    });
    return out;
}

bool isValidUtf8(std::string_view text)
{
    bool valid = true;
    forEachCodePoint(text, [&](char32_t cp, std::size_t at, std::size_t) {
        // A genuine U+FFFD in the text is spelled EF BF BD and stays valid; any other bytes behind
        // that code point were malformed.
        valid = valid && !(cp == U'\uFFFD' && text.substr(at, 3) != "\xEF\xBF\xBD");
    });
    return valid;
}

std::string validUtf8(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    forEachCodePoint(text, [&](char32_t cp, std::size_t at, std::size_t length) {
        if (cp == U'\uFFFD' && length == 1)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(at, length));
    });
    return out;
}

} // namespace Platform::Utf16
