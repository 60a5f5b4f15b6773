/*
 * Orders two version strings and answers -1, 0 or 1. compareVersion cuts each one at a dash,
 * compares the release halves and turns to the pre-release halves only on a tie. Releases are
 * split into runs of like characters, lose their trailing zeros and are compared part by part,
 * first by rank and then by value. Pre-releases are compared by dot-separated fields instead. No
 * state is kept between comparisons, so one shared comparator is enough.
 */
#include "Client/Foundation/VDVersionComparator.hpp"

#include "Platform/Core/Utf16.hpp"

#include <glib.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Leading ASCII digits as a signed 64-bit number, saturating at the largest value.
std::int64_t saturatingInteger(const std::u16string &text)
{
    constexpr auto maximum = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (char16_t unit : text) {
        if (unit < u'0' || unit > u'9')
            break;
        const int digit = unit - u'0';
        // Tested before multiplying, so that value cannot overflow: after 922337203685477580 the
        // digit 7 still fits and gives exactly the maximum, while an 8 returns the maximum from
        // here.
        if (value > (maximum - digit) / 10)
            return maximum;
        value = value * 10 + digit;
    }
    return value;
}

int compareUnits(const std::u16string &a, const std::u16string &b)
{
    // compare may return any negative or positive number; the callers pass this result on as -1, 0
    // or 1.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The text after the first dash that is not the first character names a pre-release.
std::pair<std::string_view, std::string_view> releaseAndPreRelease(std::string_view version)
{
    // Starting at index 1 leaves a leading dash in the release. Later dashes stay in the
    // pre-release: "1.0-beta-2" gives "1.0" and "beta-2".
    const auto dash = version.find('-', 1);
    if (dash == std::string_view::npos)
        return {version, {}};
    return {version.substr(0, dash), version.substr(dash + 1)};
}

bool isNumericIdentifier(std::string_view text)
{
    // An empty field is not a number and is therefore compared as a word.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int compareNumericIdentifiers(std::string_view a, std::string_view b)
{
    // Without leading zeros the longer text is the larger number, so no conversion is needed and
    // no length overflows: "007" against "10" is one digit against two. For a text of zeros the
    // search gives npos, which min turns into the full size, so "0" equals "00".
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<std::string_view> fieldsOf(std::string_view text)
{
    std::vector<std::string_view> fields;
    // Gives at least one field, even for an empty text, and keeps empty ones: "a..b" gives "a", ""
    // and "b". The fields are views into the caller's text.
    for (std::size_t start = 0;;) {
        const auto dot = text.find('.', start);
        fields.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return fields;
        start = dot + 1;
    }
}

// Pre-release identifiers as semantic versioning orders them: dot-separated fields, numbers
// by value and below words, words by their bytes, and a shorter list below a longer one.
int comparePreReleases(std::string_view a, std::string_view b)
{
    const auto x = fieldsOf(a), y = fieldsOf(b);
    // The first unequal field decides. "beta.2" and "beta.11" tie on "beta", then 2 is below 11,
    // where comparing bytes would say the opposite.
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
        const bool numberX = isNumericIdentifier(x[i]), numberY = isNumericIdentifier(y[i]);
        int c = 0;
        if (numberX && numberY)
            c = compareNumericIdentifiers(x[i], y[i]);
        else if (numberX != numberY)
            c = numberX ? -1 : 1;
        else
            c = x[i].compare(y[i]);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

} // namespace

const VDVersionComparator &VDVersionComparator::defaultComparator()
{
    static const VDVersionComparator comparator;
    return comparator;
}

VDVersionComparator::CharacterType VDVersionComparator::typeOfCharacter(char16_t unit)
{
    // The period and the dash are punctuation in Unicode too, so they have to be picked out before
    // the switch.
    if (unit == u'.')
        return CharacterType::Period;
    if (unit == u'-')
        return CharacterType::Dash;
    // A lone surrogate is no digit, punctuation or space: it is "string".
    const auto cp = static_cast<gunichar>(unit);
    switch (g_unichar_type(cp)) {
    case G_UNICODE_DECIMAL_NUMBER:
        return CharacterType::Number;
    case G_UNICODE_CONNECT_PUNCTUATION:
    case G_UNICODE_DASH_PUNCTUATION:
    case G_UNICODE_CLOSE_PUNCTUATION:
    case G_UNICODE_FINAL_PUNCTUATION:
    case G_UNICODE_INITIAL_PUNCTUATION:
    case G_UNICODE_OTHER_PUNCTUATION:
    case G_UNICODE_OPEN_PUNCTUATION:
        return CharacterType::Punctuation;
    default:
        break;
    }
    // U+0085, the next-line control character, is counted as a space by its own test.
    if (g_unichar_isspace(cp) || unit == 0x85)
        return CharacterType::Whitespace;
    return CharacterType::String;
}

VDVersionComparator::CharacterType VDVersionComparator::typeOfText(const std::u16string &text)
{
    if (text == u".")
        return CharacterType::Period;
    if (text == u"-")
        return CharacterType::Dash;
    // Parts are built from units of one type, so the first unit speaks for the whole text.
    return text.empty() ? CharacterType::String : typeOfCharacter(text.front());
}

bool VDVersionComparator::isSeparatorType(CharacterType type)
{
    return type == CharacterType::Period || type == CharacterType::Punctuation || type == CharacterType::Whitespace;
}

bool VDVersionComparator::isEqualCharacterTypeClass(CharacterType a, CharacterType b)
{
    return (isSeparatorType(a) && isSeparatorType(b)) || a == b;
}

std::vector<VDVersionComparator::Part> VDVersionComparator::splitVersionString(std::string_view version)
{
    const std::u16string units = Platform::Utf16::fromUtf8(version);
    std::vector<Part> parts;
    if (units.empty())
        return parts;
    std::u16string current(1, units[0]);
    CharacterType previous = typeOfCharacter(units[0]);
    for (std::size_t i = 1; i < units.size(); ++i) {
        const CharacterType type = typeOfCharacter(units[i]);
        // A dash after the first unit ends the release; what follows it is not split.
        if (type == CharacterType::Dash)
            break;
        // Runs of one type stay together, but each separator is a part of its own: "1.0b12" gives
        // "1", ".", "0", "b", "12", and ".." gives two parts.
        if (type != previous || isSeparatorType(previous)) {
            parts.push_back({current, typeOfText(current)});
            current.assign(1, units[i]);
        } else {
            current.push_back(units[i]);
        }
        previous = type;
    }
    // The run being collected is still pending when the loop ends, whether at a dash or at the end
    // of the text.
    parts.push_back({current, typeOfText(current)});
    return parts;
}

std::size_t VDVersionComparator::countOfNumberAndPeriodStartingParts(const std::vector<Part> &parts)
{
    std::size_t count = 0;
    for (const auto &part : parts) {
        if (part.type != CharacterType::Number && part.type != CharacterType::Period)
            break;
        ++count;
    }
    return count;
}

void VDVersionComparator::balanceVersionParts(std::vector<Part> &a, std::vector<Part> &b)
{
    const std::size_t countA = countOfNumberAndPeriodStartingParts(a);
    const std::size_t countB = countOfNumberAndPeriodStartingParts(b);
    if (countA == countB)
        return;
    auto pad = [](std::vector<Part> &shorter, std::size_t from, const std::vector<Part> &longer, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (longer[i].type == CharacterType::Period)
                shorter.insert(shorter.begin() + static_cast<std::ptrdiff_t>(i), Part{u".", CharacterType::Period});
            else if (longer[i].type == CharacterType::Number)
                shorter.insert(shorter.begin() + static_cast<std::ptrdiff_t>(i), Part{u"0", CharacterType::Number});
        }
    };
    if (countA < countB)
        pad(a, countA, b, countB);
    else
        pad(b, countB, a, countA);
}

int VDVersionComparator::compareVersion(std::string_view versionA, std::string_view versionB) const
{
    // Each version becomes a list of parts compared one by one, so that the answers form one
    // order whatever the input: "1.0" = "1.0.0", "1.0b1" < "1.0" < "1.0.1". A pre-release
    // after a dash only orders versions whose release parts are equal: "1.0-beta" < "1.0".
    const auto [releaseA, preA] = releaseAndPreRelease(versionA);
    const auto [releaseB, preB] = releaseAndPreRelease(versionB);
    if (const int order = compareReleases(releaseA, releaseB); order != 0)
        return order;
    // With one side empty, the version without a pre-release is the later one. A dash with nothing
    // after it counts as none, so "1.0-" equals "1.0".
    if (preA.empty() || preB.empty())
        return preA.empty() == preB.empty() ? 0 : (preA.empty() ? 1 : -1);
    return comparePreReleases(preA, preB);
}

int VDVersionComparator::compareReleases(std::string_view versionA, std::string_view versionB)
{
    // Without this step "1.0" would rank above "1", because a period ranks above the end of a
    // version.
    const auto a = withoutTrailingZeros(splitVersionString(versionA));
    const auto b = withoutTrailingZeros(splitVersionString(versionB));
    // Runs to the end of the longer list, with a null part for the end of the shorter. "1.0b1" is
    // reduced to "1", "b", "1" and "1.0" to "1"; at index 1 the word has rank 0 and the end rank
    // 1, so "1.0b1" is lower.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const Part *p = i < a.size() ? &a[i] : nullptr;
        const Part *q = i < b.size() ? &b[i] : nullptr;
        const int rankP = rankOf(p), rankQ = rankOf(q);
        if (rankP != rankQ)
            return rankP > rankQ ? 1 : -1;
        // Equal ranks mean parts of the same kind, so looking at the type of p is enough.
        // Separators match neither branch and count as equal: "1.2" equals "1 2".
        if (p && q && p->type == CharacterType::Number) {
            const auto x = saturatingInteger(p->text);
            const auto y = saturatingInteger(q->text);
            if (x != y)
                return x > y ? 1 : -1;
        } else if (p && q && p->type == CharacterType::String) {
            if (const int c = compareUnits(p->text, q->text); c != 0)
                return c;
        }
    }
    return 0;
}

int VDVersionComparator::rankOf(const Part *part)
{
    // A word marks a pre-release, so it ranks below the end of a version; the end ranks below
    // anything else that could follow it.
    if (!part)
        return 1;
    switch (part->type) {
    case CharacterType::String:
        return 0;
    case CharacterType::Dash:
        return 2;
    case CharacterType::Number:
        return 4;
    default:
        return 3; // separators are alike
    }
}

std::vector<VDVersionComparator::Part> VDVersionComparator::withoutTrailingZeros(std::vector<Part> parts)
{
    // Zeros and periods ending the leading numbers change nothing: "1.0.0" reads as "1".
    std::size_t count = countOfNumberAndPeriodStartingParts(parts);
    // Goes backwards and stops at the first number that is not zero by value, so the "10" of
    // "1.10" stays. Parts after the leading numbers are kept: "1.0.0b2" becomes "1", "b", "2".
    // "0.0" becomes an empty list and so equals an empty version.
    while (count > 0 && (parts[count - 1].type == CharacterType::Period ||
                         saturatingInteger(parts[count - 1].text) == 0)) {
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(count - 1));
        --count;
    }
    return parts;
}
