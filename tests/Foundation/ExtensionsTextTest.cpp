/*
 * Checks text measuring, truncation and styling with real Pango fonts. Pixel sizes depend on the
 * installed fonts, so the tests measure one text and hold another against it instead of expecting
 * fixed numbers. Styling is checked through the generated markup and the font descriptions.
 */
#include "Client/Foundation/ExtensionsText.hpp"

#include "Client/Foundation/CStringsMeasuring.hpp"
#include "Client/Foundation/NSColorEx.hpp"
#include "tests/Foundation/RecordingLog.hpp"

#include <gtest/gtest.h>

using namespace Extensions;

TEST(ExtensionsText, MeasuringSkipsTheEmptyLastLine)
{
    EXPECT_EQ(sizeForWidth(AttributedString(""), 100, 100).width, 0);
    EXPECT_EQ(sizeForWidth(AttributedString(""), 100, 100).height, 0);
    const float oneLine = heightForWidth(AttributedString("Line"), 500);
    EXPECT_GT(oneLine, 0);
    EXPECT_EQ(heightForWidth(AttributedString("Line\n"), 500), oneLine);
    // A second line roughly doubles the height. The factor 1.5 leaves room for line spacing, yet
    // is more than rounding could explain.
    EXPECT_GT(heightForWidth(AttributedString("Line\nLine"), 500), oneLine * 1.5);
}

TEST(ExtensionsText, TruncationKeepsWhatFitsAndEndsWithAnEllipsis)
{
    const AttributedString longText("The Elder Scrolls Online: Gold Road Collector's Edition");
    const float lineHeight = heightForWidth(longText, 100000);
    // The limit fits the first 17 characters of the text but not the whole, so truncation has to
    // happen.
    const float width = widthForHeight(AttributedString("The Elder Scrolls"), lineHeight) + 1;

    const AttributedString shortened = attributedStringTruncatedToWidth(longText, width, lineHeight);
    // The ellipsis takes three bytes in UTF-8, so four bytes mean that at least one character was
    // kept. It also keeps the subtractions below from wrapping.
    ASSERT_GE(shortened.text.size(), 4u);
    EXPECT_EQ(shortened.text.substr(shortened.text.size() - 3), "…");
    const std::string kept = shortened.text.substr(0, shortened.text.size() - 3);
    // rfind from position 0 can match only at the start, so this tests that the kept part is a
    // prefix of the text.
    EXPECT_EQ(longText.text.rfind(kept, 0), 0u);
    EXPECT_LE(widthForHeight(shortened, lineHeight), width);
    // As many leading characters as fit: one more would not.
    AttributedString longer = shortened;
    // Adding one byte adds one whole character because this text is plain ASCII.
    longer.text = longText.text.substr(0, kept.size() + 1) + "…";
    EXPECT_GT(widthForHeight(longer, lineHeight), width);
    EXPECT_EQ(shortened.font.to_string(), longText.font.to_string());

    EXPECT_EQ(attributedStringTruncatedToWidth(longText, 100000, lineHeight).text, longText.text); // fits
    // "Wé" has three bytes but two characters and comes back whole although it cannot fit, so the
    // exemption for short texts goes by characters.
    EXPECT_EQ(attributedStringTruncatedToWidth(AttributedString("Wé"), 1, 1).text, "Wé"); // two characters
    EXPECT_EQ(attributedStringTruncatedToWidth(AttributedString("Ünïcode"), 1, 1).text, "…"); // nothing fits
}

TEST(ExtensionsText, StyledTextAndFonts)
{
    const auto color = NSColorEx::colorWithDeviceIntRed(255, 0, 51, 255);
    // 51 / 255 = 0.2, so the integer components are scaled to the range 0 to 1.
    EXPECT_FLOAT_EQ(color.get_blue(), 0.2f);
    const auto link = hyperlinkFromString("Terms & more", "https://store.example/terms?a=1&b=2", color);
    EXPECT_TRUE(link.underline);
    // The ampersand must be escaped in both the address and the title, or Pango would reject the
    // markup.
    EXPECT_NE(link.markup().find("<a href=\"https://store.example/terms?a=1&amp;b=2\">Terms &amp; more</a>"),
              std::string::npos);
    EXPECT_NE(underlinedString("x", color).markup().find("underline=\"single\""), std::string::npos);
    EXPECT_FALSE(stringWithColor("x", color).underline);

    ASSERT_TRUE(boldAppFontOfSize(13));
    EXPECT_EQ(boldAppFontOfSize(13)->get_weight(), Pango::Weight::BOLD);
    EXPECT_EQ(mediumAppFontOfSize(11)->get_weight(), Pango::Weight::MEDIUM);
    // Pango keeps font sizes in units of 1/PANGO_SCALE, so 13 points are stored as 13 * 1024 =
    // 13312.
    EXPECT_EQ(regularAppFontOfSize(13)->get_size(), 13 * PANGO_SCALE);
    EXPECT_FALSE(appFontOfSize(13, "Wobbly"));
}

TEST(ExtensionsText, StringMeasuringWithoutAFontLogsAndAnswersZero)
{
    FoundationIITest::LogCapture capture;
    EXPECT_EQ(CStrings::heightForWidth("Text", 100, std::nullopt), 0);
    EXPECT_TRUE(
        capture.log->has(VDLogLevelError, "[CStrings heightForWidth]: Internal Error 561-3810: Nil font"));
    EXPECT_GT(CStrings::heightForWidth("Text", 100, regularAppFontOfSize(13)), 0);
}
