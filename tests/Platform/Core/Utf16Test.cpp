#include "Platform/Core/Utf16.hpp"

#include <gtest/gtest.h>

using namespace Platform;

TEST(Utf16, CountsCodeUnitsAndReplacesMalformedBytes)
{
    struct Case {
        std::string text;
        std::size_t units;
    };
    const Case cases[] = {
        {"", 0},
        {"abcd", 4},
        {"\xC3\xA9t\xC3\xA9", 3},          // é t é: two-byte sequences are one unit
        {"\xE2\xAB\xB6", 1},               // U+2AF6
        {"\xF0\x9F\x92\x94", 2},           // U+1F494: a surrogate pair
        {"a\xFF" "b", 3},                  // stray byte: one replacement unit
        {"\xE2\xAB", 2},                   // truncated sequence: each byte a unit
        {"\xED\xA0\x80", 3},               // encoded surrogate is malformed
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utf16::length(c.text), c.units) << c.text;
    EXPECT_EQ(Utf16::fromUtf8("\xF0\x9F\x92\x94x"), u"\U0001F494x");
    EXPECT_EQ(Utf16::fromUtf8("a\xFF"), u"a\uFFFD");
}
