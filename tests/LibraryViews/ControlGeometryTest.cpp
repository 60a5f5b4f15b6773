// The arithmetic of the custom controls: hover image names, the face a state shows, caps
// and text pads of capped buttons, progress fill widths and the grid tile's state.

#include "Client/LibraryViews/Controls/ButtonFaceState.hpp"
#include "Client/LibraryViews/Controls/CappedButtonGeometry.hpp"
#include "Client/LibraryViews/Controls/HoverImageNames.hpp"
#include "Client/LibraryViews/Controls/ProgressFill.hpp"
#include "Client/LibraryViews/GameTileState.hpp"
#include "Client/LibraryViews/VDGameCollectionViewItem.hpp"

#include <gtest/gtest.h>

// Feeds fixed inputs to the functions that turn a control's name, state or size into what is
// drawn, and compares the results with values worked out by hand. No window is opened here. Most
// tests loop over a small table, and several print the inputs of a failing row, because EXPECT
// checks let the loop go on. Numbers are compared exactly, so a change in rounding shows up as a
// failure.
TEST(HoverImageNames, DerivedFromTheNormalName)
{
    struct Case {
        const char *name, *pressed, *disabled, *hover;
    } cases[] = {
        {"mg_status_standard_0", "mg_status_standard_1", "mg_status_standard_2", "mg_status_standard_3"},
        {"a_0_b_0", "a_1_b_1", "a_2_b_2", "a_3_b_3"}, // every "_0"
        {"mg_buynow", "", "", ""},                    // no states: no hover, dimmed by the toolkit
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        const auto names = HoverImageNames::derive(c.name);
        EXPECT_EQ(names.normal, c.name);
        EXPECT_EQ(names.pressed, c.pressed);
        EXPECT_EQ(names.disabled, c.disabled);
        EXPECT_EQ(names.hover, c.hover);
    }
}

TEST(ButtonFaceState, PressedThenDisabledThenHover)
{
    struct Case {
        bool pressed, sensitive, hovering;
        ButtonFaceState state;
    } cases[] = {
        {false, true, false, ButtonFaceState::Normal},  {true, true, true, ButtonFaceState::Pressed},
        {false, true, true, ButtonFaceState::Hover},    {false, false, true, ButtonFaceState::Disabled},
        {true, false, true, ButtonFaceState::Disabled},
    };
    // Disabled wins over Pressed, and Pressed over Hover: a button that is pressed and hovered but
    // not sensitive still shows Disabled.
    for (const auto &c : cases)
        EXPECT_EQ(buttonFaceState({c.pressed, c.sensitive, c.hovering}), c.state)
            << c.pressed << c.sensitive << c.hovering;
    // The digit is a character, matching the "_3" ending that the derived hover image names carry.
    EXPECT_EQ(buttonFaceDigit(ButtonFaceState::Hover), '3');
}

TEST(CappedButtonGeometry, CapsPadsAndWidths)
{
    // The right cap starts at 10 + 100 - 8 = 102. The middle starts at 10 + 6 = 16 and takes the
    // remaining 100 - 6 - 8 = 86.
    const auto layout = CappedButtonGeometry::layout({10, 5, 100, 24}, 6, 8);
    EXPECT_EQ(layout.left, (ButtonRect{10, 5, 6, 24}));
    EXPECT_EQ(layout.right, (ButtonRect{102, 5, 8, 24}));
    EXPECT_EQ(layout.middle, (ButtonRect{16, 5, 86, 24}));
    const auto capless = CappedButtonGeometry::layout({0, 0, 50, 20}, 0, 0);
    EXPECT_EQ(capless.middle, (ButtonRect{0, 0, 50, 20}));

    // The shift is half the difference of the pads: (10 - 4) / 2 = 3. For pads 5 and 10 the half,
    // -2.5, becomes -3.
    struct Pads {
        double left, right, shift;
    } pads[] = {{10, 4, 3}, {4, 10, -3}, {5, 10, -3}, {7, 7, 0}};
    for (const auto &p : pads)
        EXPECT_EQ(CappedButtonGeometry::titleShift(p.left, p.right), p.shift) << p.left << "," << p.right;

    // 40.6 + 10 + 4 is 54.6, and the fraction is dropped, not rounded up.
    EXPECT_EQ(CappedButtonGeometry::paddedWidth(40.6, 10, 4, false), 54);
    EXPECT_EQ(CappedButtonGeometry::paddedWidth(40.6, 10, 4, true), 6); // the title counts for nothing
    // A longer title grows the button to the left: the right edge stays at 150.
    EXPECT_EQ(CappedButtonGeometry::xKeepingRightEdge(100, 50, 80), 70);
    // A shorter title moves the left edge right instead: 100 + 50 - 30 = 120.
    EXPECT_EQ(CappedButtonGeometry::xKeepingRightEdge(100, 50, 30), 120);
}

TEST(ProgressFill, WidthsRoundByBarLength)
{
    struct Case {
        double fraction, width, fill;
    } cases[] = {
        {0, 100, 0},     {0.004, 100, 0}, // 0.4 rounded down
        {0.004, 200, 1},                  // 0.8 rounded up on a long bar
        {0.5, 200, 100}, {1.7, 200, 200}, {1.7, 100, 100}, {-1, 200, 0}, {0.999, 126, 126}, {0.5, 125, 62},
    };
    // Fractions are held to 0 through 1, so 1.7 fills the bar and -1 leaves it empty. The last two
    // rows sit either side of the length where rounding changes: 0.999 of 126 is 125.874 and gives
    // 126, while half of 125 is 62.5 and gives 62.
    for (const auto &c : cases)
        EXPECT_EQ(ProgressFill::progressFillWidth(c.fraction, c.width), c.fill)
            << c.fraction << " of " << c.width;
}

TEST(GameTileState, SelectionWinsOverHover)
{
    struct Case {
        bool selected, hovered, dark;
        GameTileMode mode;
        std::array<int, 3> titleBar;
        double tint;
        bool black;
    } cases[] = {
        {false, false, false, GameTileMode::Idle, {51, 64, 80}, 0, false},
        {false, false, true, GameTileMode::Idle, {51, 64, 80}, 0, true},
        {false, true, true, GameTileMode::Hovered, {67, 80, 96}, 0.1, false},
        {true, true, true, GameTileMode::Selected, {83, 96, 112}, 0.2, false},
        {true, false, false, GameTileMode::Selected, {83, 96, 112}, 0.2, false},
    };
    // Each step from idle to hovered to selected adds 16 to every title bar channel and 0.1 to the
    // tint. The black background needs dark mode and an idle tile; hovering or selecting turns it
    // off.
    for (const auto &c : cases) {
        const auto look = GameTileState::look(c.selected, c.hovered, c.dark);
        EXPECT_EQ(look.mode, c.mode);
        EXPECT_EQ(look.titleBar, c.titleBar);
        EXPECT_EQ(look.tintAlpha, c.tint);
        EXPECT_EQ(look.blackBackground, c.black);
    }
    // Both results fit (36 - height) / 2, and the half point in 13.5 is kept.
    EXPECT_EQ(GameTileState::miniHelpButtonY(20), 8);
    EXPECT_EQ(GameTileState::miniHelpButtonY(9), 13.5);
    // Only a hyphen with a space on both sides becomes a line break, so "Half-way -done" comes
    // back unchanged.
    EXPECT_EQ(VDGameCollectionViewItem::progressTextForTile("Downloading - 3 MB of 9 MB"),
              "Downloading\n3 MB of 9 MB");
    EXPECT_EQ(VDGameCollectionViewItem::progressTextForTile("Half-way -done"), "Half-way -done");
}
