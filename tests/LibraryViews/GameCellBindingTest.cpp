// Records change on worker threads (downloads do, under the record's lock). A bound row
// must hear of it on the main loop only, once per burst, and never after it was unbound.

#include "Client/Games/VDGame.hpp"
#include "Client/LibraryViews/VDGameCellBinding.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "tests/Games/GameTestSupport.hpp"
#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/support/MainLoop.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;
using Platform::Value;

TEST(GameCellBinding, WorkerChangesReachTheRowOnTheMainLoopOnly)
{
    OrvelleTest::GameEnvironment env;
    auto game = VDGame::createWithProductID("42", "Racer", false, "A", "", "", "", "", "");
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> refreshedOn;
    std::vector<std::string> titles;
    VDGameCellBinding binding([&](VDGame &record) {
        refreshedOn.push_back(std::this_thread::get_id());
        titles.push_back(record.title());
    });
    binding.bind(game);
    ASSERT_EQ(refreshedOn.size(), 1u); // at once, for the bind

    std::thread([&] {
        for (int i = 0; i <= 100; ++i)
            game->setProgressPercentComplete(i);
        game->setTitle(Value("Racer II"));
    }).join();
    EXPECT_EQ(refreshedOn.size(), 1u); // nothing ran on the worker
    ASSERT_TRUE(runMainLoopUntil([&] { return !titles.empty() && titles.back() == "Racer II"; }));
    runMainLoopFor(0.3); // the progress's trailing announcement
    for (const auto &id : refreshedOn)
        EXPECT_EQ(id, mainThread);
    EXPECT_LE(refreshedOn.size(), 4u) << "a burst of changes is coalesced";

    // A refresh queued before the row was unbound is dropped.
    const auto before = refreshedOn.size();
    std::thread([&] { game->setTitle(Value("Gone")); }).join();
    binding.unbind();
    runMainLoopFor(0.2);
    EXPECT_EQ(refreshedOn.size(), before);
    EXPECT_EQ(binding.game(), nullptr);
}

TEST(GameCellBinding, TitleCellShowsWhatAWorkerChanged)
{
    if (!PlatformUITest::haveDisplay())
        GTEST_SKIP() << "no display";
    OrvelleTest::GameEnvironment env;
    Platform::ResourceFolder::setPath(std::filesystem::path(ORVELLE_TEST_FIXTURES) /
                                      "../../Client/Resources");
    env.downloadQueued = true; // the download manager carries it
    auto game = VDGame::createWithProductID("43", "Flyer", false, "A", "", "", "", "", "");
    game->setStatus(Value(std::string(VDGameStatus::DownloadStart)));
    {
        VDGameTitleCell cell({});
        cell.bind(game);
        EXPECT_EQ(cell.titleLabel().get_text(), "Flyer");
        std::thread([&] {
            game->setProgressPercentComplete(100);
            game->setProgressText(Value("2 MB of 2 MB downloaded"));
            game->setTitle(Value("Flyer <b>&amp;</b>"));
        }).join();
        ASSERT_TRUE(runMainLoopUntil([&] { return cell.titleLabel().get_text() == "Flyer <b>&amp;</b>"; }));
        EXPECT_TRUE(cell.progress().get_visible());
        EXPECT_DOUBLE_EQ(cell.progress().value(), 1.0);
        EXPECT_EQ(cell.progressLabel().get_text(), "2 MB of 2 MB downloaded");
        cell.unbind();
    }
    Platform::ResourceFolder::setPath({});
}

TEST(GameCellBinding, ATitleChangedOnlyInItsUnicodeFormIsShownAsTheRecordHasIt)
{
    if (!PlatformUITest::haveDisplay())
        GTEST_SKIP() << "no display";
    OrvelleTest::GameEnvironment env;
    auto game = VDGame::createWithProductID("44", "Cafe\u0301", false, "A", "", "", "", "", "");
    VDGameTitleCell cell({});
    cell.bind(game);
    EXPECT_EQ(cell.titleLabel().get_text().raw(), "Cafe\u0301");
    // The same word, its accent composed (as a store's data may send it after an update).
    game->setTitle(Value("Caf\u00e9"));
    ASSERT_TRUE(runMainLoopUntil([&] { return cell.titleLabel().get_text().raw() == "Caf\u00e9"; }));
    cell.unbind();
}

// A recycled row is bound anew at every scroll step and sort: a cell whose size followed its
// text would have the table measure its rows again each time. Only the size column's text,
// which its help button follows on the line, may ask for room.
TEST(GameCellBinding, RebindingACellKeepsItsSizeButTheSizeColumnFollowsItsText)
{
    if (!PlatformUITest::haveDisplay())
        GTEST_SKIP() << "no display";
    OrvelleTest::GameEnvironment env;
    Platform::ResourceFolder::setPath(std::filesystem::path(ORVELLE_TEST_FIXTURES) /
                                      "../../Client/Resources");
    const auto titled = [](const std::string &title) {
        return VDGame::createWithProductID("44", title, false, "A", "", "", "", "", "");
    };
    const auto shortGame = titled("Go");
    const auto longGame = titled("The Very Long Adventure Of A Title That Never Seems To End, Part Two");
    sigc::signal<void(bool)> hiddenChanged;
    struct Case {
        const char *name;
        std::function<VDGameCell *()> make;
        std::function<Glib::ustring(VDGameCell &)> text;
        bool followsText;
    };
    const std::vector<Case> cases{
        {"title", [] { return new VDGameTitleCell({}); },
         [](VDGameCell &cell) { return static_cast<VDGameTitleCell &>(cell).titleLabel().get_text(); }, false},
        {"text", [] { return new VDGameTextCell([](VDGame &game) { return game.title(); }); },
         [](VDGameCell &cell) { return static_cast<VDGameTextCell &>(cell).label().get_text(); }, false},
        {"size",
         [&] {
             return new VDGameSizeCell([](VDGame &game) { return game.title(); }, {}, hiddenChanged, true);
         },
         [](VDGameCell &cell) { return static_cast<VDGameSizeCell &>(cell).label().get_text(); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VDGameCell> cell(c.make());
        const auto naturalSize = [&] {
            int minimum = 0, width = 0, height = 0, ignored = 0;
            cell->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, width, ignored, ignored);
            cell->measure(Gtk::Orientation::VERTICAL, -1, minimum, height, ignored, ignored);
            return std::make_pair(width, height);
        };
        cell->bind(shortGame);
        EXPECT_EQ(c.text(*cell), "Go");
        const auto shortSize = naturalSize();
        cell->bind(longGame);
        EXPECT_EQ(c.text(*cell).raw(), longGame->title());
        const auto longSize = naturalSize();
        EXPECT_EQ(longSize.second, shortSize.second);
        if (c.followsText)
            EXPECT_GT(longSize.first, shortSize.first);
        else
            EXPECT_EQ(longSize.first, shortSize.first);
        cell->unbind();
    }
    Platform::ResourceFolder::setPath({});
}
