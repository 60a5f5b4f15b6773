/*
 * Checks the order the version comparator gives: -1 if the first version is older, 0 if both are
 * equal, 1 if the first is newer. Worked examples fix single results, a set of odd strings is
 * tested against the rules a sort relies on, and the splitter is examined directly for a leading
 * dash.
 */
#include "Client/Foundation/VDVersionComparator.hpp"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *a;
    const char *b;
    int expected;
};

TEST(VersionComparator, WorkedExamplesAndEdgeCases)
{
    // Numbers compare by value, so 1.10 is above 1.9 and 1.007 equals 1.7. Letters right after a
    // number make a version older, as in 1.0b1 against 1.0, but after a space they make it newer.
    // Too large a number stops at 9223372036854775807, so the one with twenty digits equals that
    // value and is above the value one lower.
    const Case cases[] = {
        {"1.0", "1.0.0", 0},
        {"1.9", "1.10", -1},
        {"1.0", "1.0.1", -1},
        {"1.0", "1.0b1", 1},
        {"1.0b2", "1.0b10", -1},
        {"1.0b1", "1.0.1", -1},
        {"2.0-beta", "2.0", -1},
        {"1.0 beta", "1.0", 1},
        {"10.15.7", "11", -1},
        {"1.007", "1.7", 0},
        {"1.0A", "1.0a", -1},
        {"", "1", -1},
        {"", "a", 1},
        // Edge cases.
        {"1", "1.0.0", 0},
        {"2.0-rc1", "2.0-beta", 1},
        // A pre-release after a dash ranks below its release, in semantic versioning's order.
        {"1.0-beta", "1.0-beta.2", -1},
        {"1.0-alpha", "1.0-beta", -1},
        {"1.0-alpha", "1.0-alpha.1", -1},
        {"1.0-alpha.1", "1.0-alpha.beta", -1},
        {"1.0-beta.2", "1.0-beta.11", -1},
        {"1.0-beta.11", "1.0-rc.1", -1},
        {"1.0-rc.1", "1.0", -1},
        {"1.0-beta", "1.0.0-beta", 0},
        {"1.0-beta", "0.9", 1},
        {"1.0-beta", "1.0.1-alpha", -1},
        {"1.0-", "1.0", 0},
        {"-1", "1", -1},
        {"99999999999999999999", "9223372036854775807", 0},
        {"99999999999999999999", "9223372036854775806", 1},
        {"1.0", "1 0", -1}, // balancing pads "1 0" to 1 . 0 (space) 0: the longer is newer
        {"", "", 0},
        {"1.٣", "1.3", -1}, // an Arabic-Indic digit is a number part, but reads as 0 (ASCII digits only)
    };
    const auto &comparator = VDVersionComparator::defaultComparator();
    for (const auto &c : cases) {
        EXPECT_EQ(comparator.compareVersion(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(comparator.compareVersion(c.b, c.a), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

TEST(VersionComparator, OddInputsStillFormOneOrder)
{
    const char *versions[] = {"-",    ")",        "0",   "",   ".",   "1",  "1.0",  "1a", "a",
                              " ",    "1-",       "0.0", "..", "1 0", "-1", "1.0b", "Z",  "\u00e9",
                              "1..2", "1.0 beta", "0a",  ".1", "1.",  "-a", "(",    "1)",
                              "1-b",  "1-1",      "1-b.2", "1-b.", "-1-a", "1.0-01", "1a-b"};
    const auto &comparator = VDVersionComparator::defaultComparator();
    // Sorting with a comparison that contradicts itself has no defined result. So a string must
    // equal itself, swapping two must negate the answer, and the order must carry over from one
    // pair to the next.
    for (const char *a : versions) {
        EXPECT_EQ(comparator.compareVersion(a, a), 0) << a;
        for (const char *b : versions) {
            const int ab = comparator.compareVersion(a, b);
            EXPECT_EQ(ab, -comparator.compareVersion(b, a)) << '"' << a << "\" vs \"" << b << '"';
            for (const char *c : versions) {
                // Equal pairs take part as well, so strings that tie with a common third one must
                // also tie with each other.
                if (ab <= 0 && comparator.compareVersion(b, c) <= 0) {
                    EXPECT_LE(comparator.compareVersion(a, c), 0) << a << " <= " << b << " <= " << c;
                }
            }
        }
    }
}

TEST(VersionComparator, LeadingDashIsAPartOfItsOwn)
{
    // The first dash has nothing before it and becomes a part. The later one starts a pre-release,
    // which the parts leave out, so what remains is the dash, 1, the point and 2.
    const auto parts = VDVersionComparator::splitVersionString("-1.2-x");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].type, VDVersionComparator::CharacterType::Dash);
    EXPECT_EQ(parts[1].text, u"1");
    EXPECT_EQ(parts[3].text, u"2");
}

} // namespace
