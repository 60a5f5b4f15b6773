/*
 * Drives VDRemoveFlow without a window. The fixture's callbacks collect alerts and keep the
 * sheet's answer function, and a test later calls the stored answer or an alert's completion
 * itself, with 1000 to confirm or 1001 to cancel. Local games go through the sheet and cloud games
 * through an alert; the outcome is read from the logs of the two recording fakes.
 */
#include "Client/LibraryViews/Sheets/VDRemoveFlow.hpp"
#include "tests/Games/GameTestSupport.hpp"
#include "tests/Library/LibraryFakes.hpp"
#include "tests/LibraryViews/SheetFakes.hpp"

#include <gtest/gtest.h>

namespace OrvelleTest {
namespace {

// The sheet and the alert keep their answer until the test gives it.
class RemoveFlowTest : public ::testing::Test {
  protected:
    GameEnvironment env;
    RecordingSheetLibrary library;
    RecordingInstalls installs;
    std::vector<VDLibraryAlert> alerts;
    std::vector<std::string> sheetsShown;
    std::function<void(int, bool)> sheetAnswer;
    // Declared last because it is built from library and installs and its callbacks write to the
    // members above. Members are destroyed in reverse order, so those outlive it.
    VDRemoveFlow flow{library, installs, [this](VDLibraryAlert alert) { alerts.push_back(std::move(alert)); },
                      [this](const VDRemoveFlow::Game &game, std::function<void(int, bool)> answer) {
                          sheetsShown.push_back(game->title());
                          sheetAnswer = std::move(answer);
                      }};
};

TEST_F(RemoveFlowTest, RunningGameShowsOnlyTheRunningAlert)
{
    for (const auto &game : {library.addLocal("Here"), library.addCloud("Store")}) {
        library.running.insert(game->title());
        flow.showRemovePanelForGame(game);
    }
    EXPECT_EQ(library.calls, (std::vector<std::string>{"runningAlert:Here", "runningAlert:Store"}));
    EXPECT_TRUE(sheetsShown.empty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(RemoveFlowTest, LocalGameAnswers)
{
    struct Row {
        const char *name;
        int returnCode;
        bool trash;
        // Expected logs of the two fakes, in call order. A ticked trash box sends the removal to
        // installs after the unlink; an unticked one removes the record through the library.
        std::vector<std::string> library, installs;
    } rows[] = {
        {"cancel", 1001, true, {}, {}},
        {"keep files", 1000, false, {"unlink:Game", "removeRecord:Game"}, {}},
        {"to trash", 1000, true, {"unlink:Game"}, {"trash:Game"}},
    };
    for (const auto &row : rows) {
        library.calls.clear();
        installs.calls.clear();
        // The cancel row leaves its game in content, so without this the next row would start with
        // two records titled Game.
        library.content.clear();
        flow.showRemovePanelForGame(library.addLocal("Game"));
        ASSERT_TRUE(sheetAnswer);
        sheetAnswer(row.returnCode, row.trash);
        EXPECT_EQ(library.calls, row.library) << row.name;
        EXPECT_EQ(installs.calls, row.installs) << row.name;
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(RemoveFlowTest, AnswerIsCheckedAgainstTheGameAsItIsThen)
{
    auto started = library.addLocal("Started");
    flow.showRemovePanelForGame(started);
    library.running.insert("Started");
    sheetAnswer(1000, true);
    EXPECT_EQ(library.calls, (std::vector<std::string>{"runningAlert:Started"}));

    auto gone = library.addLocal("Gone");
    flow.showRemovePanelForGame(gone);
    // Gone was added last, so this drops it and leaves Started in place.
    library.content.pop_back();
    library.calls.clear();
    sheetAnswer(1000, true);
    EXPECT_TRUE(library.calls.empty());
    EXPECT_TRUE(installs.calls.empty());

    auto store = library.addCloud("Store");
    flow.showRemovePanelForGame(store);
    library.running.insert("Store");
    // Neither local game raised an alert, so index 0 is the store's question.
    alerts.at(0).completion(1000);
    EXPECT_TRUE(installs.calls.empty());
}

TEST_F(RemoveFlowTest, StoreGameAsksWithTheRememberedQuestion)
{
    auto store = library.addCloud("Store");
    flow.showRemovePanelForGame(store);
    ASSERT_EQ(alerts.size(), 1u);
    const auto &question = alerts[0];
    EXPECT_EQ(question.title, "Are you sure?");
    EXPECT_EQ(question.message, "This will uninstall the game from this computer.");
    EXPECT_EQ(question.defaultButton, "Remove");
    EXPECT_EQ(question.cancelButton, "Cancel");
    EXPECT_EQ(question.suppressionKey, "RemindRemoveItem");
    EXPECT_EQ(question.style, VDLibraryAlert::Warning);
    EXPECT_EQ(question.iconGame, store);
    EXPECT_TRUE(sheetsShown.empty());

    // The same completion is called twice, so a cancel must leave it usable for the confirm that
    // follows.
    question.completion(1001);
    EXPECT_TRUE(installs.calls.empty());
    question.completion(1000);
    EXPECT_EQ(installs.calls, (std::vector<std::string>{"removeDMG:Store", "removeFiles:Store"}));
}

} // namespace
} // namespace OrvelleTest
