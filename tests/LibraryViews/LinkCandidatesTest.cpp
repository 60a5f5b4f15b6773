/*
 * Checks the sizing, the choice of games and the colours of the link sheet by comparing what plain
 * functions return, with no window shown. Heights are worked out from numbers, candidates come
 * from a recording library the test fills itself, and colours are looked for in the style sheet's
 * text. Each test builds its own data.
 */
#include "Client/LibraryViews/Sheets/VDLinkCandidates.hpp"
#include "tests/Games/GameTestSupport.hpp"
#include "tests/LibraryViews/SheetFakes.hpp"

#include <gtest/gtest.h>

namespace OrvelleTest {
namespace {

// The height is 40 plus one pitch for each row shown: 20 games in a 900 window get (900-40-174)/87
// = 7.9, so 7 rows and 7*87+40 = 649. Fewer games than fit shrink the sheet. From 700 to 701 a
// second row is reserved, so the taller window gets the shorter sheet.
TEST(LinkCandidatesTest, SheetHeightFollowsTheMainWindow)
{
    struct Row {
        double mainHeight, rowHeight;
        std::size_t count;
        int height;
    } rows[] = {
        {900, 85, 20, 649},                     // pitch 87, two rows reserved, 7 shown
        {900, 85, 3, 301},  {700, 85, 20, 562}, // one row reserved: (700-40-87)/87 = 6.6 -> 6
        {701, 85, 20, 475},                     // two reserved: (701-40-174)/87 = 5.6 -> 5
        {900, 0, 3, 301},                       // no stored height: 85
        {0, 85, 3, 40},                         // no main window: no room for rows
        {900, 40, 1, 82},
    };
    for (const auto &row : rows)
        EXPECT_EQ(VDLinkCandidates::sheetHeight(row.mainHeight, row.rowHeight, VDLinkCandidates::rowSpacing,
                                                row.count),
                  row.height)
            << row.mainHeight << " " << row.rowHeight << " " << row.count;
}

TEST(LinkCandidatesTest, StoredRowHeight)
{
    // Missing, zero and negative heights all fall back to 85; a positive one is kept.
    EXPECT_EQ(VDLinkCandidates::rowHeight(std::nullopt), 85);
    EXPECT_EQ(VDLinkCandidates::rowHeight(0.0), 85);
    EXPECT_EQ(VDLinkCandidates::rowHeight(-3.0), 85);
    EXPECT_EQ(VDLinkCandidates::rowHeight(60.0), 60);
}

TEST(LinkCandidatesTest, OnlyUnlinkedDownloadableCloudGamesByTitle)
{
    // Declared before the library, so it is destroyed after it.
    GameEnvironment env;
    RecordingSheetLibrary library;
    // Added out of title order, so that the expected list shows the sorting.
    library.addCloud("Zeta");
    library.addCloud("Alpha");
    library.addCloud("Linked", {"linked"});
    // Not linked: the third argument alone keeps this game out.
    library.addCloud("Steam Key", {}, "S");
    library.addLocal("Local");
    std::vector<std::string> titles;
    for (const auto &game : VDLinkCandidates::candidates(library.games()))
        titles.push_back(game->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Zeta"}));

    // Each showing draws from the library as it is now.
    library.addCloud("Middle");
    EXPECT_EQ(VDLinkCandidates::candidates(library.games()).size(), 3u);
}

TEST(LinkCandidatesTest, ListColoursFollowTheAppearance)
{
    struct Case {
        bool dark;
        const char *background, *title, *grid, *hover;
    };
    for (const auto &c :
         {Case{true, "rgb(32, 45, 59)", "rgb(205, 207, 209)", "rgb(10, 15, 21)", "rgb(41, 53, 68)"},
          Case{false, "rgb(235, 236, 237)", "rgb(27, 37, 48)", "rgb(220, 221, 222)", "rgb(240, 241, 242)"}}) {
        const std::string css = VDLinkCandidates::css(c.dark);
        // The search is for exact text, so the spaces after the commas count.
        EXPECT_NE(css.find(std::string(".link-candidates, .link-candidates row { background-color: ") +
                           c.background),
                  std::string::npos)
            << css;
        EXPECT_NE(css.find(std::string(".link-title { color: ") + c.title), std::string::npos) << css;
        // The rows in My Games' look.
        EXPECT_NE(css.find(std::string("row { box-shadow: inset 0 -1px ") + c.grid), std::string::npos) << css;
        EXPECT_NE(css.find(std::string("row:hover { background-color: ") + c.hover), std::string::npos) << css;
    }
}

} // namespace
} // namespace OrvelleTest
