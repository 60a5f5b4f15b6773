// The decisions of My Games that need no display: gear enabling, the empty list's text by
// category, what a help button does, the "image" column staying first, the row height,
// and the appearance's colour tables.

#include "Client/LibraryViews/ColumnOrderRule.hpp"
#include "Client/LibraryViews/GearMenuPolicy.hpp"
#include "Client/LibraryViews/MyGamesColors.hpp"
#include "Client/LibraryViews/MyGamesHelpTexts.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

// In view 1 the first two entries need both a connection and an account; the other three stay on
// when one of the two is missing. Views 3 and 4 turn off all five even with both.
TEST(GearMenuPolicy, EnablingByViewAndAccount)
{
    struct Case {
        int view;
        bool online;
        bool signedIn;
        std::array<bool, 5> enabled;
    } cases[] = {
        {1, true, true, {true, true, true, true, true}},
        {1, false, true, {false, false, true, true, true}},
        {1, true, false, {false, false, true, true, true}},
        {3, true, true, {false, false, false, false, false}}, // downloads list
        {4, true, true, {false, false, false, false, false}}, // search results
    };
    for (const auto &c : cases)
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(GearMenuPolicy::isEnabled(i, c.view, c.online, c.signedIn), c.enabled[i])
                << "view " << c.view << " entry " << i << " online " << c.online << " signed in "
                << c.signedIn;
    EXPECT_STREQ(GearMenuPolicy::entries[2].defaultsKey, "ShowHiddenGames");
}

// A custom category is known by its prefix alone: custom7 and customs get the same text. The title
// holds markup and a %d to show that it goes in unchanged, neither escaped nor used as a format.
// For cloud and for no tag there is no text at all, which differs from an empty one.
TEST(MyGamesHelpTexts, OverlayTextByCategory)
{
    struct Case {
        std::optional<std::string> tag;
        std::optional<std::string> text;
    } cases[] = {
        {"all", "All Purchases and Demos from Orvelle will appear in here."},
        {"purchase", "Games purchased from Orvelle will appear in here."},
        {"subscription", "Tallyplay subscription content from Orvelle will appear in here."},
        {"demo", "Demos downloaded from Orvelle will appear in here."},
        {"local", "Add other games from this computer by dragging and dropping them to this window."},
        {"custom7", "To organize your collection, drag any game to “<b>Racing</b> %d” in the Sidebar."},
        {"cloud", std::nullopt},
        {"customs", "To organize your collection, drag any game to “<b>Racing</b> %d” in the Sidebar."},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MyGamesHelpTexts::overlayText(c.tag, "<b>Racing</b> %d"), c.text)
            << c.tag.value_or("(none)");
}

// The first match decides: demo, then local, then the service. The first row is demo, local and
// Steam at once and still gives BuyGame; the second is local and Steam and gets the Add Your Own
// text. A linked ID changes which local text is shown.
TEST(MyGamesHelpTexts, HelpButtonDecision)
{
    using Kind = GameHelpDecision::Kind;
    struct Case {
        bool demo, local;
        std::string linked;
        bool steam, origin;
        Kind kind;
        const char *textStart;
    } cases[] = {
        {true, true, "", true, false, Kind::BuyGame, ""}, // a demo is bought, whatever else it is
        {false, true, "", true, false, Kind::ShowText, "This is an Add Your Own game. Any"},
        {false, true, "12", false, false, Kind::ShowText, "This is an Add Your Own game that was linked"},
        {false, false, "", true, false, Kind::ShowText, "This game requires the Steam service to play. If"},
        {false, false, "", false, true, Kind::ShowText, "This game requires the Origin service to play."},
        {false, false, "", false, false, Kind::Nothing, ""},
    };
    for (const auto &c : cases) {
        const auto decision = MyGamesHelpTexts::helpForGame(c.demo, c.local, c.linked, c.steam, c.origin);
        EXPECT_EQ(decision.kind, c.kind);
        // With position 0 rfind can match only at the start, so this is a prefix test. An empty
        // textStart matches whatever text comes back, so those rows check the kind alone.
        EXPECT_EQ(decision.text.rfind(c.textStart, 0), 0u) << decision.text;
    }
}

// A repair puts back the whole earlier order, not just the image column: with size dropped at 0
// the result is start, not image, size, title, status. Without an earlier order the image column
// moves to the front and the others keep their order.
TEST(ColumnOrderRule, ImageColumnStaysFirst)
{
    using Order = std::vector<std::string>;
    const Order start{"image", "title", "status", "size"};
    struct Case {
        const char *what;
        Order before, after;
        // No value means the new order stands, because image is still first or there is no image
        // column.
        std::optional<Order> repaired;
    } cases[] = {
        {"another column moves", start, {"image", "status", "title", "size"}, std::nullopt},
        {"image dragged away", start, {"title", "status", "image", "size"}, start},
        {"a column dropped at 0", start, {"size", "image", "title", "status"}, start},
        {"no earlier order", {}, {"title", "image", "status"}, Order{"image", "title", "status"}},
        {"no image column", {"title"}, {"title"}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ColumnOrderRule::repair(c.before, c.after), c.repaired) << c.what;
}

TEST(MyGamesColors, AppearanceTablesAndRowHeight)
{
    const auto dark = MyGamesColors::forAppearance(true, true);
    const auto darkInactive = MyGamesColors::forAppearance(true, false);
    const auto light = MyGamesColors::forAppearance(false, true);
    EXPECT_EQ(dark.background, (RGB{32, 45, 59}));
    EXPECT_EQ(dark.selection, (RGB{53, 70, 88}));
    EXPECT_EQ(darkInactive.selection, (RGB{41, 53, 68}));
    EXPECT_EQ(darkInactive.background, dark.background); // activity changes the selection only
    EXPECT_EQ(light.selection, (RGB{250, 251, 252}));
    EXPECT_EQ(light.title, (RGB{27, 37, 48}));
    EXPECT_EQ(dark.gearImage, "mg_gearmenu_0_dm");
    EXPECT_EQ(light.ascendingArrow, "mg_col_sort_ascending");

    // The last argument turns an image name into a URL; this one makes the address up, so no
    // resource folder is needed.
    const std::string css =
        MyGamesStyle::css(light, 60, [](const std::string &name) { return "file:///r/" + name; });
    // One less than the row height of 60 passed in.
    EXPECT_NE(css.find("min-height: 59px"), std::string::npos);
    EXPECT_NE(css.find("url(\"file:///r/mg_col_sort_descending\")"), std::string::npos);
    EXPECT_NE(css.find("rgb(250,251,252)"), std::string::npos);

    // Pop-up items: enabled and disabled text differ clearly from each other and from the
    // menu's background, in both appearances.
    for (const auto &colors : {light, dark}) {
        // The differences of the three channels added up. Over a limit of 150, two greys 51 apart
        // in each channel pass with 153, while 50 apart give 150 and fail.
        auto distance = [](const RGB &a, const RGB &b) {
            return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        };
        EXPECT_GT(distance(colors.menuText, colors.menuDisabledText), 150);
        EXPECT_GT(distance(colors.menuDisabledText, colors.menuBackground), 100);
    }
    EXPECT_NE(css.find("popover modelbutton:disabled"), std::string::npos);

    // Zero and negative heights give 85; 75.4 comes out as the whole number 75.
    for (const auto &[stored, height] :
         std::vector<std::pair<double, int>>{{0, 85}, {-3, 85}, {60, 60}, {75.4, 75}})
        EXPECT_EQ(MyGamesStyle::rowHeight(stored), height) << stored;
}

// The style sheet's arrows come from the build's renders where there are, so that showing My
// Games never starts the SVG renderer; an SVG without a render still shows.
TEST(MyGamesStyle, ArtUrlsPreferAPictureThenTheBuildsRenderThenTheSvg)
{
    namespace fs = std::filesystem;
    const fs::path resources = OrvelleTest::makeTemporaryFolder("MyGamesArt");
    // An ofstream creates no folders, so raster has to exist before the files are written.
    fs::create_directories(resources / "raster");
    // Arrow has a drawing and a render, Lone a drawing only, Both a picture beside the two. Each
    // file holds just an x, so the choice can rest only on which files exist.
    for (const fs::path &file : {resources / "Arrow.svg", resources / "raster/Arrow.png", resources / "Lone.svg",
                                resources / "Both.png", resources / "Both.svg", resources / "raster/Both.png"})
        std::ofstream(file) << "x";
    Platform::ResourceFolder::setPath(resources);
    struct Case {
        const char *name;
        fs::path expected;
    } cases[] = {
        {"Arrow", resources / "raster/Arrow.png"},
        {"Lone", resources / "Lone.svg"},
        {"Both", resources / "Both.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MyGamesStyle::resourceURL(c.name), "file://" + c.expected.string()) << c.name;
    // The path outlives the test's own variables, so it is cleared for the tests that run after
    // this one.
    Platform::ResourceFolder::setPath({});
}
