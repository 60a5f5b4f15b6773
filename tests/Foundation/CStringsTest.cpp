/*
 * Pins down the results of the string helpers in CStrings: strict Base64, searching and comparing
 * without regard to case, character classes, trimming, counting, filtering and path splitting.
 * Most tests run a table of inputs through free functions that take UTF-8 text, with expected
 * values written out by hand. The case folding tests instead compute the expected value, from GLib
 * or from a plain search over folded text, so that a faster route in the helpers has to agree with
 * the general one.
 */
#include "Client/Foundation/CStrings.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>

using namespace CStrings;
using Strings = std::vector<std::string>;

TEST(CStrings, Base64IsStrict)
{
    // Empty text has no encoding here: the result is nullopt, not an empty string. Decoding treats
    // empty input the same way.
    EXPECT_EQ(base64StringWithString(""), std::nullopt);
    EXPECT_EQ(base64StringWithString("f"), "Zg==");
    EXPECT_EQ(base64StringWithString("fo"), "Zm8=");
    EXPECT_EQ(base64StringWithString("foo"), "Zm9v");
    // These 67 bytes encode to 92 characters, past the 76 at which a MIME encoder would break the
    // line, and the result must still be a single line.
    EXPECT_EQ(base64StringWithString("h\xC3\xA9llo w\xC3\xB6rld, a long text that would wrap at 76 characters in MIME"),
              "aMOpbGxvIHfDtnJsZCwgYSBsb25nIHRleHQgdGhhdCB3b3VsZCB3cmFwIGF0IDc2IGNoYXJhY3RlcnMgaW4gTUlNRQ==");

    struct Case {
        const char *input;
        std::optional<std::string> decoded;
    };
    // On the padding bits: "Rg==" holds the values 17 and 32, in bits 010001 100000. The first
    // eight give 0x46, "F", and the remaining four are zero. In "Ri==" the second value is 34,
    // 100010, which leaves 0010 over, so it is refused although its first eight bits are the same.
    const Case cases[] = {
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9vYmFy", "foobar"},
        {"", std::nullopt},
        {"Zm9v\nYmFy", std::nullopt}, // line break
        {"Zm9 v", std::nullopt},      // blank
        {"Zm9v*mFy", std::nullopt},   // foreign character
        {"Zm9vYmF", std::nullopt},    // not a whole group
        {"Zg=a", std::nullopt},       // padding inside
        {"Z===", std::nullopt},
        {"Zg==Zg==", std::nullopt},   // padding before the end
        {"/w==", std::nullopt},       // byte 0xFF is not UTF-8
        // Padding bits must be zero: one spelling per text.
        {"Rg==", "F"},
        {"Ri==", std::nullopt},
        {"Rm9=", std::nullopt},
        {"Rm8=", "Fo"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stringWithBase64String(c.input), c.decoded) << c.input;
    // The smallest 64-bit value is written as a subtraction because 9223372036854775808 does not
    // fit a signed literal. Its magnitude has no positive counterpart either, so a conversion that
    // negates first would overflow.
    EXPECT_EQ(stringWithInteger(-9223372036854775807LL - 1), "-9223372036854775808");
}

TEST(CStrings, SearchesAndCaseInsensitiveTests)
{
    EXPECT_TRUE(containsString("Orvelle Games", "le G"));
    EXPECT_FALSE(containsString("Orvelle Games", "le g"));
    EXPECT_FALSE(containsString("Orvelle", ""));
    EXPECT_TRUE(containsStringIgnoringCase("Orvelle Games", "LE g"));
    EXPECT_TRUE(containsStringIgnoringCase("STRASSE", "stra\xC3\x9F" "e")); // full Unicode folding
    // A needle folded once finds what the folded text holds, plain ASCII texts included.
    const std::pair<std::string, std::string> searches[] = {
        {"Orvelle Games", "LE g"}, {"Orvelle Games", "les"},        {"Orvelle", "ORVELLE"},  {"Orvelle", "Orvellex"},
        {"", "a"},                 {"abc", ""},                     {"a\xC3\x89t\xC3\xA9", "\xC3\xA9T"},
        {"STRASSE", "\xC3\x9F"},  {std::string("Ab\0cd", 5), "cd"}, {"ab[c", "B[C"},         {"aaab", "aab"}};
    // containsFolded takes the text as it is but expects a needle that caseFolded has already
    // treated; "\xC3\x9F" becomes "ss" and is then found in "STRASSE". An empty needle counts as
    // found here, because find returns 0 for it, whereas containsString above reports false.
    for (const auto &[text, needle] : searches)
        EXPECT_EQ(containsFolded(text, caseFolded(needle)), caseFolded(text).find(caseFolded(needle)) != std::string::npos)
            << text << " / " << needle;

    struct Case {
        const char *text, *affix;
        bool prefix, suffix;
    };
    // An empty affix is neither a prefix nor a suffix. The affix that is one character longer than
    // the text guards against comparing from before the start of the text.
    const Case cases[] = {
        {"Demo.app", "", false, false},
        {"Demo.app", "DEMO.APP", true, true},
        {"Demo.app", "xDemo.app", false, false},  // one longer than the text
        {"Demo.app", "demo", true, false},
        {"Demo.app", ".APP", false, true},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T", true, false}, // Été / éT
        {"\xC3\x89t\xC3\xA9", "T\xC3\x89", false, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hasPrefixIgnoringCase(c.text, c.affix), c.prefix) << c.text << " / " << c.affix;
        EXPECT_EQ(hasSuffixIgnoringCase(c.text, c.affix), c.suffix) << c.text << " / " << c.affix;
    }
    EXPECT_TRUE(isEqualToStringIgnoringCase("ABC", "abc"));
    // Equality accepts two empty strings, unlike the searches and affix tests, which report false
    // for an empty argument.
    EXPECT_TRUE(isEqualToStringIgnoringCase("", ""));
    EXPECT_FALSE(isEqualToStringIgnoringCase("ABC", "abd"));
    EXPECT_TRUE(isInStringArray("b", Strings{"a", "b"}));
    EXPECT_FALSE(isInStringArray("B", Strings{"a", "b"}));
    EXPECT_TRUE(isInStringArrayIgnoringCase("B", Strings{"a", "b"}));
    EXPECT_FALSE(isInStringArrayIgnoringCase("c", Strings{}));
}

TEST(CStrings, PlainTextFoldsAsGLibFoldsIt)
{
    // Every ASCII character but NUL, alone and amid Unicode text that takes GLib's path.
    std::string ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii += static_cast<char>(c);
    for (const std::string &text : {ascii, ascii + "\xC3\x89", std::string("A\0B", 3), std::string("Ab\xFF")}) {
        // Given an explicit length, GLib replaces the embedded NUL and the stray 0xFF with U+FFFD.
        // The valid copy then has no inner NUL, so g_utf8_casefold can run to the terminator with
        // -1 and still cover the whole text. Both strings belong to the caller and need g_free.
        gchar *valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        gchar *expected = g_utf8_casefold(valid, -1);
        EXPECT_EQ(caseFolded(text), std::string(expected)) << text;
        g_free(expected);
        g_free(valid);
    }
}

TEST(CStrings, CharacterClassTests)
{
    struct Case {
        const char *text;
        bool digits, version;
    };
    // The version test looks only at the characters, ASCII digits and dots, and not at their
    // arrangement, so "..." passes. The digit test accepts digits of other scripts, which the
    // version test refuses. Empty text fails both.
    const Case cases[] = {
        {"", false, false},          {"0123", true, true},   {"1.10.2", false, true},
        {"...", false, true},        {"1.2b", false, false}, {"\xD9\xA3\xD9\xA4", true, false}, // Arabic-Indic 3 4
        {"12 ", false, false},       {"\xFF", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isAllDigits(c.text), c.digits) << c.text;
        EXPECT_EQ(isSimpleVersionNumber(c.text), c.version) << c.text;
    }
}

TEST(CStrings, TrimmingUsesUnicodeWhiteSpace)
{
    struct Case {
        const char *text, *leading, *trailing;
    };
    const Case cases[] = {
        {"abc", "abc", "abc"},
        {" \t\n", "", ""},
        {"\xE2\x80\xA8 a b\xC2\xA0\r\n", "a b\xC2\xA0\r\n", "\xE2\x80\xA8 a b"}, // U+2028, U+00A0
        {"\xE3\x80\x80x\xC2\x85", "x\xC2\x85", "\xE3\x80\x80x"},                  // U+3000, U+0085
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                      // U+200B is not white space
    };
    // Each function works on one end only: blanks inside the text and at the other end stay. Text
    // made up of white space alone becomes empty from either side.
    for (const auto &c : cases) {
        EXPECT_EQ(stringByTrimmingLeadingWhitespace(c.text), c.leading);
        EXPECT_EQ(stringByTrimmingTrailingWhitespace(c.text), c.trailing);
    }
}

TEST(CStrings, CountingAndRemoving)
{
    EXPECT_EQ(countOccurrencesOfChar("a/b/c/", u'/'), 3u);
    EXPECT_EQ(countOccurrencesOfChar("\xC3\xA9t\xC3\xA9", u'\u00E9'), 2u);
    // Counting is done in UTF-16 units, not code points. Each U+1F600 becomes the pair D83D DE00,
    // so two of them hold the unit D83D twice.
    EXPECT_EQ(countOccurrencesOfChar("\xF0\x9F\x98\x80\xF0\x9F\x98\x80", u'\xD83D'), 2u); // high surrogates
    EXPECT_EQ(countOccurrencesOfChar("", u'a'), 0u);

    // Matches do not overlap: "aa" is found at 0 and at 2, and the last "a" is left over. Counting
    // overlaps would give 4.
    EXPECT_EQ(occurencesOfString("aaaaa", "aa", false), 2u);
    EXPECT_EQ(occurencesOfString("Aa.aA", "a.a", false), 1u); // literal, not a pattern
    EXPECT_EQ(occurencesOfString("Demo demo DEMO", "demo", true), 3u);
    EXPECT_EQ(occurencesOfString("Demo demo DEMO", "demo", false), 1u);
    // An empty search string counts as zero matches, and removing it further down leaves the text
    // unchanged.
    EXPECT_EQ(occurencesOfString("abc", "", false), 0u);

    EXPECT_EQ(stringByRemovingOccurrencesOfString("a--b--c", "--"), "abc");
    EXPECT_EQ(stringByRemovingOccurrencesOfString("abc", ""), "abc");
    EXPECT_EQ(filteredStringFromAllowedCharacters("a1-b2\xC3\xA9", std::string("ab\xC3\xA9")), "ab\xC3\xA9");
    // A missing set of allowed characters means no filtering, while a set that is present but
    // empty removes everything.
    EXPECT_EQ(filteredStringFromAllowedCharacters("a1-b2", std::nullopt), "a1-b2");
    EXPECT_EQ(filteredStringFromAllowedCharacters("a1-b2", std::string()), "");

    EXPECT_EQ(MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MD5(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72"); // stops at NUL
}

TEST(CStrings, PathRoutines)
{
    EXPECT_EQ(allParentPaths("/Applications/Games/Demo.app"), (Strings{"/", "/Applications", "/Applications/Games"}));
    EXPECT_EQ(allParentPaths("a/b/c"), (Strings{"a", "a/b"}));
    // The last component has the same name as an earlier one. Cutting the path at the first match
    // of that name would lose "/a/b".
    EXPECT_EQ(allParentPaths("/a/b/a"), (Strings{"/", "/a", "/a/b"}));
    EXPECT_EQ(allParentPaths("name"), Strings{});
    // Both ends are left out: neither the given ancestor nor the path itself appears. A folder
    // that is not an ancestor gives an empty list.
    EXPECT_EQ(parentPathsAfterPath("/a/b/c/d", "/a"), (Strings{"/a/b", "/a/b/c"}));
    EXPECT_EQ(parentPathsAfterPath("/a/b/c/d", "/x"), Strings{});

    EXPECT_EQ(lastPathComponentParentName("/Games/Orvelle/Demo.app"), "Orvelle");
    // Directly under the root the parent's name is "/", while a bare name has no parent and gives
    // an empty string.
    EXPECT_EQ(lastPathComponentParentName("/Demo.app"), "/");
    EXPECT_EQ(lastPathComponentParentName("Demo.app"), "");
    EXPECT_EQ(stringByReplacingLastPathComponentWith("/a/b/old.txt", "new.txt"), "/a/b/new.txt");
    EXPECT_EQ(stringByReplacingLastPathComponentWith("/old", "new"), "/new");
    EXPECT_EQ(stringByReplacingLastPathComponentWith("old", "new"), "new");
    // A slash at the end of the base is not doubled, and an empty base gives a relative path
    // instead of one that starts at the root.
    EXPECT_EQ(stringByAppendingPathComponent1("/a/", "b", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(stringByAppendingPathComponent1("", "b", "c"), "b/c");
}
