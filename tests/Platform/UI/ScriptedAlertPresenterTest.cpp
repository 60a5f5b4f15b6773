/*
 * Checks that a presenter which answers alerts from a prepared script does so from the main loop,
 * after present has returned. An alert the script has no answer for stays open until end closes
 * it, and both kinds are kept in the record of presented alerts. A scripted answer needs the loop
 * to run, so both tests run it before judging what came of one.
 */
#include "Platform/UI/ScriptedAlertPresenter.hpp"

#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

using namespace Platform;

TEST(ScriptedAlertPresenter, AnswersFromItsScriptLaterAndRecordsRequests)
{
    ScriptedAlertPresenter presenter;
    presenter.script({AlertResponse::second, true});
    std::vector<AlertAnswer> answers;
    AlertRequest request;
    request.title = "Are you sure?";
    request.buttonTitles = {"Remove", "Cancel"};
    const AlertId scripted = presenter.present(request, [&](const AlertAnswer &a) { answers.push_back(a); });
    // The script held one answer and the first alert took it, so this one has none to take.
    const AlertId held = presenter.present(request, [&](const AlertAnswer &a) { answers.push_back(a); });
    EXPECT_TRUE(answers.empty()) << "never answered inside present";
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0].response, AlertResponse::second);
    EXPECT_TRUE(answers[0].suppressionChecked);
    EXPECT_FALSE(presenter.isPresented(scripted));

    // Without a scripted answer the alert stays until ended.
    OrvelleTest::runMainLoopFor(0.05);
    EXPECT_EQ(presenter.openAlerts(), std::vector<AlertId>{held});
    presenter.end(held);
    // Ending an alert twice must not call its handler twice: answers stays at 2.
    presenter.end(held);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].response, AlertResponse::stop);
    ASSERT_EQ(presenter.presented().size(), 2u);
    EXPECT_EQ(presenter.presented()[1].request.title, "Are you sure?");
    EXPECT_EQ(presenter.presented()[1].answer->response, AlertResponse::stop);
}

TEST(ScriptedAlertPresenter, QueuedAnswerOutlivingThePresenterIsDropped)
{
    // Declared outside the block, so that a late call would still write to a live variable.
    bool called = false;
    {
        ScriptedAlertPresenter presenter;
        presenter.script({AlertResponse::first, false});
        presenter.present({}, [&](const AlertAnswer &) { called = true; });
    }
    OrvelleTest::runMainLoopFor(0.05);
    EXPECT_FALSE(called);
}
