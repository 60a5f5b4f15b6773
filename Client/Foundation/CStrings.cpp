/*
 * Free functions on UTF-8 text: base64, case-insensitive tests, trimming, counting, path handling
 * and filtering. The case-insensitive functions rest on folded(), and the path functions on
 * pathComponents and appendingComponent, so a change to one of these helpers reaches everything
 * built on it. Where characters matter, the text is walked by code point and the byte offsets
 * found are used to cut the original text. Nothing is kept between calls except a constant
 * decoding table built on first use.
 */
#include "Client/Foundation/CStrings.hpp"

#include "Client/Foundation/Encryption.hpp"
#include "Platform/Core/Utf16.hpp"

#include <glib.h>

#include <algorithm>
#include <array>

namespace CStrings {

namespace {

// A character's index is its 6-bit value. The encoder and the decoder's table both read this
// array, so its order must not change.
constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Case folding for comparisons; malformed UTF-8 is made valid first so GLib accepts it.
std::string folded(std::string_view text)
{
    // Plain ASCII folds byte by byte to what GLib gives, and most texts are plain ASCII.
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c != 0 && c < 0x80; })) {
        std::string result(text);
        for (char &c : result)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return result;
    }
    // GLib counts a NUL inside a text of given length as invalid and replaces it here, so the -1
    // below reads to the real end. That is also why the quick path above refuses NUL. Folding can
    // change the length: "Straße" becomes "strasse".
    gchar *valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    gchar *fold = g_utf8_casefold(valid, -1);
    std::string result(fold);
    g_free(fold);
    g_free(valid);
    return result;
}

// The White_Space property: what "\s" matches in Unicode regular expressions.
bool isWhiteSpace(char32_t c)
{
    // The range ends at U+200A, so the zero width space U+200B does not count as white space.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// "/a//b/" gives "/", "a", "b"; "/" gives only "/"; an empty path gives no components.
std::vector<std::string> pathComponents(std::string_view path)
{
    std::vector<std::string> components;
    if (!path.empty() && path.front() == '/')
        components.emplace_back("/");
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos)
            slash = path.size();
        // Two slashes in a row, or the leading one, leave slash equal to pos, and the empty piece
        // is dropped.
        if (slash > pos)
            components.emplace_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    return components;
}

// Puts exactly one slash between the parts: "/x//" and "/b" give "/x/b", and "/" and "a" give
// "/a". An empty component leaves a trailing slash, so "a" and "" give "a/".
std::string appendingComponent(std::string_view base, std::string_view component)
{
    // The component is returned unchanged, leading slash included; joined() needs this to start an
    // absolute path with "/".
    if (base.empty())
        return std::string(component);
    std::string result(base);
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    if (result.back() != '/')
        result.push_back('/');
    std::string_view rest = component;
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    result.append(rest);
    return result;
}

// count must not exceed components.size(), as the index is not checked.
std::string joined(const std::vector<std::string> &components, std::size_t count)
{
    std::string path;
    for (std::size_t i = 0; i < count; ++i)
        path = appendingComponent(path, components[i]);
    return path;
}

// "/a/b" gives "/a", "/a" gives "/", and the root stays "/". A lone relative name such as "a"
// gives an empty string.
std::string deletingLastComponent(std::string_view path)
{
    const auto components = pathComponents(path);
    if (components.empty())
        return {};
    if (components.size() == 1)
        return components[0] == "/" ? "/" : "";
    return joined(components, components.size() - 1);
}

std::string lastComponent(std::string_view path)
{
    const auto components = pathComponents(path);
    return components.empty() ? std::string() : components.back();
}

// Byte length of the first `units` UTF-16 units of the text, or npos if it has fewer.
std::size_t prefixBytesForUnits(std::string_view text, std::size_t units)
{
    // A code point above U+FFFF counts as two units and is never split. If the limit falls inside
    // one, all of it is included: for U+1F600 followed by "a", one unit gives 4 bytes.
    std::size_t counted = 0;
    std::size_t bytes = 0;
    Platform::Utf16::forEachCodePoint(text, [&](char32_t cp, std::size_t offset, std::size_t length) {
        if (counted < units) {
            counted += cp >= 0x10000 ? 2 : 1;
            bytes = offset + length;
        }
    });
    return counted >= units ? bytes : std::string_view::npos;
}

} // namespace

std::optional<std::string> base64StringWithString(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::string out;
    out.reserve((text.size() + 2) / 3 * 4);
    // Going through unsigned char stops bytes from 0x80 up from being sign-extended into the
    // neighbouring bits.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
    std::size_t i = 0;
    for (; i + 3 <= text.size(); i += 3) {
        // Three bytes make 24 bits, read as four 6-bit digits: "Man" is 0x4D616E, which gives 19,
        // 22, 5, 46 and so "TWFu".
        const std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int shift : {18, 12, 6, 0})
            out.push_back(base64Alphabet[(n >> shift) & 0x3F]);
    }
    const std::size_t rest = text.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero and their digits become padding: "M" gives "TQ==" and
        // "Ma" gives "TWE=".
        const std::uint32_t n = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        out.push_back(base64Alphabet[(n >> 18) & 0x3F]);
        out.push_back(base64Alphabet[(n >> 12) & 0x3F]);
        out.push_back(rest == 2 ? base64Alphabet[(n >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> stringWithBase64String(std::string_view base64)
{
    // Past this test there are at least four characters, so looking at the last two below stays in
    // range.
    if (base64.empty() || base64.size() % 4 != 0)
        return std::nullopt;
    // Characters outside the alphabet map to -1, and '=' is one of them, so padding anywhere but
    // at the very end is rejected.
    static const auto values = [] {
        std::array<int, 256> v;
        v.fill(-1);
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(base64Alphabet[i])] = i;
        return v;
    }();
    std::size_t padding = 0;
    if (base64.back() == '=')
        padding = base64[base64.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(base64.size() / 4 * 3);
    for (std::size_t i = 0; i < base64.size(); i += 4) {
        const bool last = i + 4 == base64.size();
        // Only the last group may be short: 2 digits give one byte, 3 give two and 4 give three.
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t n = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int v = 0;
            if (k < digits) {
                v = values[static_cast<unsigned char>(base64[i + k])];
                if (v < 0)
                    return std::nullopt; // '=' inside the text, white space, foreign letters
            }
            // Padding places shift in zeros, so the first byte sits in bits 16 to 23 whatever the
            // number of digits.
            n = n << 6 | static_cast<std::uint32_t>(v);
        }
        // Bits beyond the last byte must be zero, or two spellings would give one text.
        if ((digits == 2 && (n & 0xFFFF) != 0) || (digits == 3 && (n & 0xFF) != 0))
            return std::nullopt;
        // A group has at least two digits, so its first byte is written without a test. "TQ=="
        // makes n 0x4D0000 and yields "M"; "TR==" makes it 0x4D1000 and was turned away above.
        out.push_back(static_cast<char>(n >> 16));
        if (digits > 2)
            out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (digits > 3)
            out.push_back(static_cast<char>(n & 0xFF));
    }
    // With a length given, GLib also refuses NUL bytes, so "AA==", which decodes to one zero byte,
    // gives nullopt.
    if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr))
        return std::nullopt;
    return out;
}

std::string stringWithInteger(std::int64_t value)
{
    return std::to_string(value);
}

bool containsString(std::string_view text, std::string_view needle)
{
    // find() reports an empty needle at position 0, so it has to be ruled out separately.
    return !needle.empty() && text.find(needle) != std::string_view::npos;
}

bool containsStringIgnoringCase(std::string_view text, std::string_view needle)
{
    return !needle.empty() && containsFolded(text, folded(needle));
}

// The needle must be folded by the caller; one with an upper-case ASCII letter matches nothing.
// Unlike containsStringIgnoringCase, an empty needle is found in every text.
bool containsFolded(std::string_view text, std::string_view foldedNeedle)
{
    // Plain ASCII folds byte by byte to its lower case, as folded() does it.
    if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return c != 0 && c < 0x80; }))
        return folded(text).find(foldedNeedle) != std::string::npos;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::size_t length = foldedNeedle.size();
    // Written as a sum because text.size() - length would wrap round for a needle longer than the
    // text.
    for (std::size_t at = 0; at + length <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < length && lower(text[at + k]) == foldedNeedle[k])
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (prefix.empty())
        return false;
    // The text is cut to the prefix's length in UTF-16 units before either is folded. A match that
    // exists only because folding changes the length is therefore not found: "ß" does not start
    // with "ss".
    const std::size_t bytes = prefixBytesForUnits(text, Platform::Utf16::length(prefix));
    return bytes != std::string_view::npos && folded(text.substr(0, bytes)) == folded(prefix);
}

bool hasSuffixIgnoringCase(std::string_view text, std::string_view suffix)
{
    if (suffix.empty())
        return false;
    const std::size_t textUnits = Platform::Utf16::length(text);
    const std::size_t suffixUnits = Platform::Utf16::length(suffix);
    if (suffixUnits > textUnits)
        return false;
    // The check above keeps this subtraction from wrapping. "Setup.DMG" has 9 units and ".dmg" has
    // 4, so the cut comes after 5 units and ".DMG" is compared.
    const std::size_t start = prefixBytesForUnits(text, textUnits - suffixUnits);
    return start != std::string_view::npos && folded(text.substr(start)) == folded(suffix);
}

std::string caseFolded(std::string_view text)
{
    return folded(text);
}

int caseInsensitiveCompare(std::string_view text, std::string_view other)
{
    // Folded UTF-8 is compared byte by byte, which gives code point order. Letters sort as lower
    // case, so "_" (0x5F) comes before "A" (folded to 0x61).
    const int result = folded(text).compare(folded(other));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

bool isEqualToStringIgnoringCase(std::string_view text, std::string_view other)
{
    return folded(text) == folded(other);
}

bool isAllDigits(std::string_view text)
{
    // Malformed text is turned away here, so the walk below sees only valid UTF-8.
    if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return false;
    bool all = true;
    Platform::Utf16::forEachCodePoint(text, [&](char32_t cp, std::size_t, std::size_t) {
        // Digits of other scripts pass as well, such as U+0663, so a true result does not mean
        // that an ASCII number parser accepts the text.
        all = all && g_unichar_isdigit(cp);
    });
    return all;
}

bool isSimpleVersionNumber(std::string_view text)
{
    // Only the characters are checked, not their arrangement: "1.2.3" passes, and so does "..".
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

bool isInStringArray(std::string_view text, const std::vector<std::string> &array)
{
    return std::find(array.begin(), array.end(), text) != array.end();
}

bool isInStringArrayIgnoringCase(std::string_view text, const std::vector<std::string> &array)
{
    // Folded once here rather than again for each array element.
    const std::string key = folded(text);
    return std::any_of(array.begin(), array.end(), [&](const std::string &s) { return folded(s) == key; });
}

std::string stringByTrimmingLeadingWhitespace(std::string_view text)
{
    // Stays at the end if no other character turns up, so a text of white space alone becomes
    // empty.
    std::size_t start = text.size();
    bool inRun = true;
    Platform::Utf16::forEachCodePoint(text, [&](char32_t cp, std::size_t offset, std::size_t) {
        if (inRun && !isWhiteSpace(cp)) {
            inRun = false;
            start = offset;
        }
    });
    return std::string(text.substr(start));
}

std::string stringByTrimmingTrailingWhitespace(std::string_view text)
{
    std::size_t end = 0;
    Platform::Utf16::forEachCodePoint(text, [&](char32_t cp, std::size_t offset, std::size_t length) {
        // end moves past each character that is not white space, so inner gaps survive: "a b  "
        // ends at byte 3 and gives "a b".
        if (!isWhiteSpace(cp))
            end = offset + length;
    });
    return std::string(text.substr(0, end));
}

std::uint64_t countOccurrencesOfChar(std::string_view text, char16_t unit)
{
    std::uint64_t count = 0;
    Platform::Utf16::forEachCodePoint(text, [&](char32_t cp, std::size_t, std::size_t) {
        if (cp >= 0x10000) {
            // Splits the code point into its surrogate pair and tests both halves: U+1F600 leaves
            // v = 0xF600 and gives 0xD83D and 0xDE00.
            const char32_t v = cp - 0x10000;
            count += (0xD800 + (v >> 10)) == unit;
            count += (0xDC00 + (v & 0x3FF)) == unit;
        } else {
            count += cp == unit;
        }
    });
    return count;
}

std::string MD5(std::string_view text)
{
    // Without a NUL, find() returns npos and substr() takes the whole text.
    return Encryption::MD5HexDigest(Encryption::bytesOf(text.substr(0, text.find('\0'))));
}

std::string lastPathComponentParentName(std::string_view path)
{
    // "/a/b/c" gives "b", "/a" gives "/", and a single relative name gives an empty string.
    return lastComponent(deletingLastComponent(path));
}

std::vector<std::string> allParentPaths(std::string_view path)
{
    const auto components = pathComponents(path);
    std::vector<std::string> parents;
    std::string current;
    // i + 1 is compared because size() - 1 would wrap for an empty path. "/a/b/c" gives "/", "/a",
    // "/a/b", from the outermost inwards and without the path itself.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        current = appendingComponent(current, components[i]);
        parents.push_back(current);
    }
    return parents;
}

// Gives the parents strictly below after: "/a/b/c/d" and "/a" give "/a/b" and "/a/b/c". after must
// be spelled as allParentPaths spells it; "/a/" matches nothing and the result is empty.
std::vector<std::string> parentPathsAfterPath(std::string_view path, std::string_view after)
{
    std::vector<std::string> result;
    bool seen = false;
    for (auto &parent : allParentPaths(path)) {
        if (seen)
            result.push_back(std::move(parent));
        else
            seen = parent == after;
    }
    return result;
}

std::string stringByReplacingLastPathComponentWith(std::string_view path, std::string_view component)
{
    // "/a/b.txt" and "c.txt" give "/a/c.txt". For a single relative name the parent is empty and
    // the component is returned alone.
    return appendingComponent(deletingLastComponent(path), component);
}

std::string stringByAppendingPathComponent1(std::string_view path, std::string_view first, std::string_view second)
{
    return appendingComponent(appendingComponent(path, first), second);
}

std::uint64_t occurencesOfString(std::string_view text, std::string_view pattern, bool ignoreCase)
{
    // An empty needle would be found at the same position again and again, and the loop below
    // would never end.
    if (pattern.empty())
        return 0;
    const std::string haystack = ignoreCase ? folded(text) : std::string(text);
    const std::string needle = ignoreCase ? folded(pattern) : std::string(pattern);
    std::uint64_t count = 0;
    // Each search resumes after the whole match, so "aa" is counted twice in "aaaa", not three
    // times.
    for (std::size_t pos = haystack.find(needle); pos != std::string::npos;
         pos = haystack.find(needle, pos + needle.size()))
        ++count;
    return count;
}

std::string stringByRemovingOccurrencesOfString(std::string_view text, std::string_view remove)
{
    if (remove.empty())
        return std::string(text);
    std::string result;
    std::size_t pos = 0;
    // One pass over the original text: a match formed by joining the remaining pieces stays.
    // Removing "ab" from "aabb" gives "ab".
    for (std::size_t found = text.find(remove); found != std::string_view::npos;
         found = text.find(remove, pos)) {
        result.append(text.substr(pos, found - pos));
        pos = found + remove.size();
    }
    result.append(text.substr(pos));
    return result;
}

std::string filteredStringFromAllowedCharacters(std::string_view text, const std::optional<std::string> &allowed)
{
    // Differs from an empty allowed string, which leaves an empty set and so removes every
    // character.
    if (!allowed)
        return std::string(text);
    std::vector<char32_t> allowedSet;
    Platform::Utf16::forEachCodePoint(*allowed, [&](char32_t cp, std::size_t, std::size_t) { allowedSet.push_back(cp); });
    // binary_search needs the set sorted; repeated characters in it do no harm.
    std::sort(allowedSet.begin(), allowedSet.end());
    std::string result;
    Platform::Utf16::forEachCodePoint(text, [&](char32_t cp, std::size_t offset, std::size_t length) {
        if (std::binary_search(allowedSet.begin(), allowedSet.end(), cp))
            result.append(text.substr(offset, length));
    });
    return result;
}

} // namespace CStrings
