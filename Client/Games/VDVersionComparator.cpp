/*
 * Orders two version strings by cutting them into typed parts and comparing the parts pairwise.
 * compareVersion splits both strings, pads the shorter leading run of numbers and periods so that
 * "1.0" equals "1.0.0", then walks the pairs until one differs. If none does, the first surplus
 * part of the longer list decides. A positive result means the first version is newer. The
 * comparator holds no state of its own.
 */
#include "Client/Games/VDVersionComparator.hpp"

#include "Platform/Core/Utf16.hpp"

#include <glib.h>

#include <algorithm>
#include <limits>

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
        // Tests value * 10 + digit against the maximum without computing it, since signed overflow
        // is undefined. With the value at 922337203685477580, a 7 still fits exactly and an 8
        // saturates.
        if (value > (maximum - digit) / 10)
            return maximum;
        value = value * 10 + digit;
    }
    return value;
}

// Orders by UTF-16 unit, so case matters and "B" sorts before "a". The result is reduced to -1, 0
// or 1 because compareVersion returns it unchanged.
int compareUnits(const std::u16string &a, const std::u16string &b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

const VDVersionComparator &VDVersionComparator::defaultComparator()
{
    static const VDVersionComparator comparator;
    return comparator;
}

VDVersionComparator::CharacterType VDVersionComparator::typeOfCharacter(char16_t unit)
{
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
    // U+0085 (next line) is a control character to GLib and not a space, hence the extra test.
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
        // A dash after the first unit ends the version: "1.2-5" gives the same parts as "1.2".
        if (type == CharacterType::Dash)
            break;
        // Runs of one type grow into one part, but a separator always stands alone. "1..20b"
        // becomes "1", ".", ".", "20", "b".
        if (type != previous || isSeparatorType(previous)) {
            parts.push_back({current, typeOfText(current)});
            current.assign(1, units[i]);
        } else {
            current.push_back(units[i]);
        }
        previous = type;
    }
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

// Fills the gap at the end of the shorter numeric run, before any text that follows it. Against
// "1.2.1", the parts of "1.2b" become 1 . 2 . 0 b, so the 0 meets the 1 and "1.2b" is older.
void VDVersionComparator::balanceVersionParts(std::vector<Part> &a, std::vector<Part> &b)
{
    const std::size_t countA = countOfNumberAndPeriodStartingParts(a);
    const std::size_t countB = countOfNumberAndPeriodStartingParts(b);
    if (countA == countB)
        return;
    auto pad = [](std::vector<Part> &shorter, std::size_t from, const std::vector<Part> &longer, std::size_t to) {
        // Indexes below the longer run's count hold only numbers and periods, so every step
        // inserts one part and i never passes the end of the shorter list.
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
    auto a = splitVersionString(versionA);
    auto b = splitVersionString(versionB);
    balanceVersionParts(a, b);
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Part &p = a[i];
        const Part &q = b[i];
        // Separators match each other whatever their text: "1 2" equals "1_2".
        if (isEqualCharacterTypeClass(p.type, q.type)) {
            if (p.type == CharacterType::Number && q.type == CharacterType::Number) {
                const auto x = saturatingInteger(p.text);
                const auto y = saturatingInteger(q.text);
                if (x != y)
                    return x > y ? 1 : -1;
            } else if (p.type == CharacterType::String && q.type == CharacterType::String) {
                if (const int c = compareUnits(p.text, q.text); c != 0)
                    return c;
            }
            continue;
        }
        // Text loses to a number or a separator: "1 2" is newer than "1 b".
        if (q.type == CharacterType::String)
            return 1;
        if (p.type == CharacterType::String)
            return -1;
        // With text ruled out, a number beats a separator: "b1" is newer than "b.1".
        return p.type == CharacterType::Number ? 1 : -1;
    }
    if (a.size() == b.size())
        return 0;
    // The sizes differ here, so index n exists in the longer list. Surplus text marks an older
    // version, as in "1.2b" before "1.2", while any other surplus marks a newer one, as in "1.2 3"
    // after "1.2".
    const bool aLonger = a.size() > b.size();
    const Part &extra = aLonger ? a[n] : b[n];
    if (extra.type == CharacterType::String)
        return aLonger ? -1 : 1;
    return aLonger ? 1 : -1;
}
