#pragma once
// String helpers used throughout the client. Strings are UTF-8; where characters are
// counted they are UTF-16 code units. Case-insensitive tests use Unicode case folding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CStrings {

// Base64 (standard alphabet, padded, one line) of the text's UTF-8 bytes; nullopt for "".
std::optional<std::string> base64StringWithString(std::string_view text);
// The decoded text; nullopt for "", for anything but strict padded base64 (no character
// is skipped) and for bytes that are not UTF-8.
std::optional<std::string> stringWithBase64String(std::string_view base64);
std::string stringWithInteger(std::int64_t value);

// A literal search; an empty needle is never found.
bool containsString(std::string_view text, std::string_view needle);
bool containsStringIgnoringCase(std::string_view text, std::string_view needle);
// False for an empty argument and for one longer than the text.
bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix);
bool hasSuffixIgnoringCase(std::string_view text, std::string_view suffix);
bool isEqualToStringIgnoringCase(std::string_view text, std::string_view other);
// The text case-folded, for comparing many times without folding again.
std::string caseFolded(std::string_view text);
// Whether the text, case-folded, holds a needle folded already (caseFolded), for searching
// many texts for one needle: a plain ASCII text is searched in place, without a folded copy.
bool containsFolded(std::string_view text, std::string_view foldedNeedle);
// -1, 0 or 1 by character codes after case folding.
int caseInsensitiveCompare(std::string_view text, std::string_view other);

// Not empty and only Unicode decimal digits.
bool isAllDigits(std::string_view text);
// Not empty and only characters of "0123456789.".
bool isSimpleVersionNumber(std::string_view text);
bool isInStringArray(std::string_view text, const std::vector<std::string> &array);
bool isInStringArrayIgnoringCase(std::string_view text, const std::vector<std::string> &array);

// Without the leading / trailing run of Unicode white space and line ends.
std::string stringByTrimmingLeadingWhitespace(std::string_view text);
std::string stringByTrimmingTrailingWhitespace(std::string_view text);

// UTF-16 code units of the text equal to the unit.
std::uint64_t countOccurrencesOfChar(std::string_view text, char16_t unit);
// Lower-case hex MD5 of the text's bytes up to the first NUL.
std::string MD5(std::string_view text);

// Path routines with the usual rules: a leading "/" is a component of its own, empty
// components and trailing slashes are ignored.
std::string lastPathComponentParentName(std::string_view path);
std::vector<std::string> allParentPaths(std::string_view path);
std::vector<std::string> parentPathsAfterPath(std::string_view path, std::string_view after);
std::string stringByReplacingLastPathComponentWith(std::string_view path, std::string_view component);
std::string stringByAppendingPathComponent1(std::string_view path, std::string_view first, std::string_view second);

// Non-overlapping literal occurrences; 0 for an empty pattern.
std::uint64_t occurencesOfString(std::string_view text, std::string_view pattern, bool ignoreCase);
std::string stringByRemovingOccurrencesOfString(std::string_view text, std::string_view remove);
// Keeps the characters that occur in `allowed`; nullopt keeps the text as it is.
std::string filteredStringFromAllowedCharacters(std::string_view text, const std::optional<std::string> &allowed);

} // namespace CStrings
