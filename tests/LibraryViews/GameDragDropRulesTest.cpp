// The dragged row's content and the rules of drops on the My Games table.

#include "Client/LibraryViews/VDGamePasteboard.hpp"
#include "Client/LibraryViews/VDMyGamesDropRules.hpp"

#include <gtest/gtest.h>
#include <gtkmm/init.h>

namespace {

TEST(GamePasteboard, OnlyDigitsNamingAnArrangedRowAreARow)
{
    struct Case {
        const char *text;
        std::optional<std::size_t> row;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"4", 4},
        {"003", 3},
        {"5", std::nullopt}, // one past the five arranged games
        {"", std::nullopt},
        {"junk", std::nullopt},
        {"2x", std::nullopt},
        {" 2", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.0", std::nullopt},
        {"99999999999999999999", std::nullopt}, // too long for any row
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDGamePasteboardRow(std::string_view(c.text), 5), c.row) << '"' << c.text << '"';
    EXPECT_EQ(VDGamePasteboardRow(std::string_view("0"), 0), std::nullopt) << "nothing arranged";
}

TEST(GamePasteboard, TheContentCarriesEveryDraggedRowInTheProcessLocalType)
{
    Gtk::init_gtkmm_internals();
    auto provider = VDGamePasteboardContent({1, 3});
    ASSERT_TRUE(provider);
    const auto formats = provider->ref_formats();
    EXPECT_TRUE(formats->contain_gtype(VDGamePasteboardType()));
    // No mime type: nothing outside this process can read or offer it.
    EXPECT_TRUE(formats->get_mime_types().empty());

    GValue value = G_VALUE_INIT;
    g_value_init(&value, VDGamePasteboardType());
    ASSERT_TRUE(gdk_content_provider_get_value(provider->gobj(), &value, nullptr));
    EXPECT_EQ(VDGamePasteboardTexts(&value), std::optional<std::vector<std::string>>({"1", "3"}));
    EXPECT_EQ(VDGamePasteboardRows(&value, 4), (std::set<std::size_t>{1, 3}));
    // One row the list no longer arranges spoils the whole drag rather than half of it.
    EXPECT_TRUE(VDGamePasteboardRows(&value, 3).empty());
    g_value_unset(&value);

    // A plain string, as another program's text would arrive, is no row.
    GValue text = G_VALUE_INIT;
    g_value_init(&text, G_TYPE_STRING);
    g_value_set_string(&text, "1");
    EXPECT_TRUE(VDGamePasteboardRows(&text, 4).empty());
    g_value_unset(&text);
}

TEST(MyGamesDropRules, DragsFromTheTableMoveOnlyInTheManualOrderAndFilesCopy)
{
    using Op = VDMyGamesDropOperation;
    struct Case {
        VDMyGamesDragFacts facts;
        Op operation;
        bool refusal;
    };
    const std::vector<Case> cases = {
        {{true, false, true, false}, Op::Move, false},  // own row, manual order
        {{true, false, false, false}, Op::None, true},  // own row, sorted by title
        {{false, true, false, false}, Op::Copy, false}, // files into All Games
        {{false, true, true, true}, Op::Copy, true},    // files into Purchases: refused on drop
        {{false, false, true, false}, Op::None, true},  // text or anything else
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto verdict = VDValidateMyGamesDrop(cases[i].facts);
        EXPECT_EQ(verdict.operation, cases[i].operation) << i;
        EXPECT_EQ(verdict.showRefusal, cases[i].refusal) << i;
    }
}

TEST(MyGamesDropRules, MovedRowsLandBelowTheRowsAboveTheDrop)
{
    EXPECT_EQ(VDMovedRowsStart(5, {2}), 4u); // 2 → 5 selects 4
    EXPECT_EQ(VDMovedRowsStart(2, {5}), 2u); // 5 → 2 selects 2
    EXPECT_EQ(VDMovedRowsStart(6, {1, 3, 7}), 4u);
    EXPECT_EQ(VDRowsAbove(3, {0, 3, 4}), 1u);
    EXPECT_EQ(VDRowsAbove(0, {0, 1}), 0u);
}

} // namespace
