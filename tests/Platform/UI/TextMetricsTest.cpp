#include "Platform/UI/TextMetrics.hpp"

#include "Platform/UI/AppFont.hpp"

#include <gtest/gtest.h>

using namespace Platform;

namespace {
Pango::FontDescription font(double size = 13)
{
    return *AppFont::fontOfSize(size);
}
} // namespace

TEST(TextMetrics, MeasuresLikeATextBox)
{
    const std::string line = "The quick brown fox jumps over the lazy dog";
    const double lineHeight = TextMetrics::heightForWidth("Ag", font(), 1000);
    const double lineWidth = TextMetrics::widthForHeight(line, font(), 1000);
    ASSERT_GT(lineHeight, 0);
    ASSERT_GT(lineWidth, 0);

    EXPECT_EQ(TextMetrics::sizeForWidth("", font(), 100, 100).width, 0);
    EXPECT_EQ(TextMetrics::sizeForWidth("", font(), 100, 100).height, 0);
    // A final line break adds no empty line; a break inside the text does.
    EXPECT_DOUBLE_EQ(TextMetrics::heightForWidth("Ag\n", font(), 1000), lineHeight);
    EXPECT_NEAR(TextMetrics::heightForWidth("Ag\n\nAg", font(), 1000), 3 * lineHeight, 1);

    // Narrow boxes wrap at word boundaries: more lines, none wider than the box.
    const auto wrapped = TextMetrics::sizeForWidth(line, font(), lineWidth / 3, 1000);
    EXPECT_GE(wrapped.height, 3 * lineHeight - 1);
    EXPECT_LE(wrapped.width, lineWidth / 3);
    // Only lines that fit the box's height count.
    const auto clipped = TextMetrics::sizeForWidth(line, font(), lineWidth / 3, lineHeight * 1.5);
    EXPECT_DOUBLE_EQ(clipped.height, lineHeight);
    EXPECT_EQ(TextMetrics::sizeForWidth(line, font(), lineWidth / 3, lineHeight / 2).height, 0);

    // Bigger and bolder fonts take more room.
    EXPECT_GT(TextMetrics::widthForHeight(line, font(26), 1000), lineWidth * 1.5);
    EXPECT_GT(TextMetrics::widthForHeight(line, *AppFont::fontOfSize(13, AppFont::bold), 1000), lineWidth);
    EXPECT_GT(TextMetrics::widthForHeight("WWWW", font(), 1000),
              TextMetrics::widthForHeight("iiii", font(), 1000));
}
