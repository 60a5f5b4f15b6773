#pragma once
// UTF-16 views of UTF-8 text, for the places where lengths and characters are counted in
// UTF-16 code units (the unit the original platform strings are measured in).

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform::Utf16 {

// Number of UTF-16 code units of the text. A malformed UTF-8 byte counts as one unit
// (it would be one replacement character).
std::size_t length(std::string_view utf8);

// The text as UTF-16 code units; malformed bytes become U+FFFD.
std::u16string fromUtf8(std::string_view utf8);

// Whether the text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// The text with each malformed byte replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// Calls fn(codePoint, byteOffset, byteLength) for each code point of the text; malformed
// bytes are passed as U+FFFD of length 1.
template <typename Fn> void forEachCodePoint(std::string_view utf8, Fn &&fn);

// Decodes one code point at `pos`; sets `length` to its byte length. Malformed input
// answers U+FFFD with length 1.
char32_t decode(std::string_view utf8, std::size_t pos, std::size_t &length);

template <typename Fn> void forEachCodePoint(std::string_view utf8, Fn &&fn)
{
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t len = 1;
        char32_t cp = decode(utf8, pos, len);
        fn(cp, pos, len);
        pos += len;
    }
}

} // namespace Platform::Utf16
