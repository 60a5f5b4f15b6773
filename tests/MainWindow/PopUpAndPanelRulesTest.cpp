// The sizes of the pop-up web windows and the slides of the global progress panel, without a
// display.

#include "Client/MainWindow/VDGlobalProgressState.hpp"
#include "Client/MainWindow/VDJSWindowSizing.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Size = std::optional<std::pair<int, int>>;

TEST(JSWindowSizing, RequestsAreLimitedIgnoredOrRaisedToWhatStaysUsable)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const int maxW = static_cast<int>(VDJSWindowSizing::maximumWidth);
    const int maxH = static_cast<int>(VDJSWindowSizing::maximumHeight);
    const int minW = static_cast<int>(VDJSWindowSizing::minimumWidth);
    const int minH = static_cast<int>(VDJSWindowSizing::minimumHeight);
    // An empty mainContent means there is no main window height to cut to; an empty expected means
    // the request is ignored, which differs from being limited.
    struct Case {
        double width, height;
        std::optional<double> mainContent;
        Size expected;
    };
    // The first row's literal 822 by 662 also fixes the sheet's extras at 22 and 62. A side of
    // 10000 is still accepted and cut to the maximum, while 10001 drops the whole request. The
    // main window's content limits the height only: 600 by 700 against 500 gives 600 by 500. The
    // minimum is applied after that cut, so a content height of 50 yields minH, not 50.
    const Case cases[] = {
        // Features of 800 by 600 with the sheet's extras.
        {800 + VDJSWindowSizing::sheetExtraWidth, 600 + VDJSWindowSizing::sheetExtraHeight, 900,
         Size{{822, 662}}},
        {10001, 300, std::nullopt, std::nullopt},
        {300, 10001, std::nullopt, std::nullopt},
        {10000, 300, std::nullopt, Size{{maxW, 300}}},
        {5000, 5000, std::nullopt, Size{{maxW, maxH}}},
        // Taller than the main window's content: cut to it.
        {600, 700, 500, Size{{600, 500}}},
        {0, 0, std::nullopt, Size{{minW, minH}}},
        {-1, -1, 500, Size{{minW, minH}}},
        {nan, 300, std::nullopt, std::nullopt},
        {300, inf, std::nullopt, std::nullopt},
        // An unknown or tiny main window never makes the sheet unusable.
        {600, 400, 0, Size{{600, 400}}},
        {600, 400, 50, Size{{600, minH}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDJSWindowSizing::contentSize(c.width, c.height, c.mainContent), c.expected)
            << c.width << " x " << c.height;
}

TEST(JSWindowSizing, ThePageHeightIsTheFirstMeasureOfAtLeastOne)
{
    // The order decides, not the size: 420 wins although 900 is larger.
    EXPECT_EQ(VDJSWindowSizing::pageHeight(420, 10, 900), 420);
    EXPECT_EQ(VDJSWindowSizing::pageHeight(0, 380, 900), 380);
    // 0.5 is above zero but below one, so it is passed over just like the 0 after it, and the
    // third measure is taken.
    EXPECT_EQ(VDJSWindowSizing::pageHeight(0.5, 0, 900), 900);
    EXPECT_EQ(VDJSWindowSizing::pageHeight(std::nullopt, std::nullopt, 700), 700);
    // Every height 0: the sheet gets its extras plus 100.
    EXPECT_EQ(VDJSWindowSizing::pageHeight(0, 0, 0), 100);
    EXPECT_EQ(VDJSWindowSizing::pageHeight(std::nullopt, std::nullopt, std::nullopt), 100);
}

TEST(GlobalProgressState, SlidesOnlyWhenTheRunningCountCrossesZero)
{
    using Slide = VDGlobalProgressState::Slide;
    VDGlobalProgressState state;
    // The rows run in order on one state, so each slide depends on the count before it. From the
    // initial zero, a count of 0 gives nothing and 1 slides in; going on to 3 gives nothing, 0
    // slides out once, and 2 slides in again.
    const std::pair<std::size_t, Slide> steps[] = {
        {0, Slide::None}, {1, Slide::In},   {1, Slide::None}, {3, Slide::None},
        {0, Slide::Out},  {0, Slide::None}, {2, Slide::In},
    };
    for (const auto &[count, slide] : steps) {
        EXPECT_EQ(state.update(count), slide) << count;
        EXPECT_EQ(state.visible(), count > 0);
    }
}

TEST(GlobalProgressState, TheLauncherShowsFiguresOnlyWhileShownAndWanted)
{
    const auto shown = VDGlobalProgressState::dockFigures(true, true, 2, 0.25f);
    EXPECT_EQ(shown.downloads, 2);
    EXPECT_FLOAT_EQ(shown.progress, 0.25f);
    // The three remaining combinations of the two flags. The figures passed in stay 2 and 0.25, so
    // the zeros can only come from the flags.
    for (const auto &[visible, wanted] :
         {std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
        const auto cleared = VDGlobalProgressState::dockFigures(visible, wanted, 2, 0.25f);
        EXPECT_EQ(cleared.downloads, 0);
        EXPECT_EQ(cleared.progress, 0.0f);
    }
}

} // namespace
