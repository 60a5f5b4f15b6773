/*
 * Drives the alert helpers through a scripted presenter and checks what it was shown, what was
 * logged, and what the answer handlers and the user defaults received. A show call logs and
 * settles suppression before it returns, while an alert reaches the presenter later, so the tests
 * pump the main loop before they read presented(). The log numbers and the user defaults belong to
 * the whole process: the tests count from the first number they see, and they clear the
 * suppression keys around each use.
 */
#include "Client/Foundation/ExtensionsAlert.hpp"

#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/ScriptedAlertPresenter.hpp"
#include "tests/Foundation/RecordingLog.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <thread>

using namespace Extensions;
using Platform::AlertAnswer;
namespace AlertResponse = Platform::AlertResponse;
using OrvelleTest::runMainLoopUntil;

namespace {

class ExtensionsAlertTest : public testing::Test {
  protected:
    void SetUp() override { VDSetAlertPresenter(presenter); }
    void TearDown() override
    {
        // Detaches this fixture's presenter, so an alert raised after the test does not land in a
        // presenter that belongs to a finished fixture.
        VDSetAlertPresenter(nullptr);
        // The standard defaults outlive the fixture. A value left behind would suppress alerts in
        // a later test, so a new key used in a test has to be added to this list.
        for (const char *key : {"RemindRemoveItem", "RemindMoveOldBuildsToTrashSOC", "RemindKillDownload",
                                "RemindRemoveDMGsSOC"})
            defaults().removeObjectForKey(key);
    }

    static Platform::UserDefaults &defaults() { return Platform::UserDefaults::standardUserDefaults(); }

    // The count is the total since the fixture was built, not the number of new alerts. A test
    // that has already shown some adds its starting size, as the queue test does with first + 3.
    bool waitForAlerts(std::size_t count)
    {
        return runMainLoopUntil([&] { return presenter->presented().size() >= count; });
    }

    // GoogleTest builds a new fixture for each test, so presented() starts empty and a test may
    // index it from 0.
    std::shared_ptr<Platform::ScriptedAlertPresenter> presenter =
        std::make_shared<Platform::ScriptedAlertPresenter>();
    FoundationIITest::LogCapture capture;
};

} // namespace

TEST_F(ExtensionsAlertTest, SerialNumbersAndLogTagsAreSharedWithErrorAlerts)
{
    // Title and message become two log lines under one number. The line breaks turn into spaces in
    // the log, while the presenter gets them untouched.
    showWithTitle("Are you sure?", "One\ntwo\nthree", VDAlertStyleWarning);
    showWithError(Platform::Error{"VDGame", 7, "The game could not be saved.", {}});
    showWithError(std::nullopt); // takes no number, logs nothing
    showWithTitle("Critical", "", "OK", nullptr, VDAlertStyleCritical, nullptr);
    // 7 is passed where a style is expected. It falls back to the informational style, which shows
    // both in the [I] tag and in the request.
    showWithTitle("Odd style", "", 7);

    // Numbers are process-wide: counted from the first one here (0 in a fresh process).
    const auto lines = capture.log->lines(VDLogLevelTrace);
    ASSERT_FALSE(lines.empty());
    // Skips the opening bracket and lets stoi stop at the closing one, so "[12][W]: ..." gives 12.
    // This needs a warning as the first alert: an error line starts with "[E][", where stoi would
    // find no digits and throw.
    const int n = std::stoi(lines[0].substr(1));
    const auto at = [n](int offset) { return std::to_string(n + offset); };
    // With n = 0 the tags run [0][W] twice, [E][1], [2][C], [3][I]. The critical alert being n + 2
    // shows that the call without an error used up no number. The log is read before the main loop
    // runs, so these lines must be written during the calls.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[" + at(0) + "][W]: Are you sure?", "[" + at(0) + "][W]: One two three",
                         "[E][" + at(1) + "]: The game could not be saved.", "[" + at(2) + "][C]: Critical",
                         "[" + at(3) + "][I]: Odd style"}));
    // Five calls were made, but the one without an error presents nothing, hence four.
    ASSERT_TRUE(waitForAlerts(4));
    const auto &shown = presenter->presented();
    EXPECT_EQ(shown[0].request.message, "One\ntwo\nthree"); // shown unchanged
    EXPECT_EQ(shown[1].request.title, "The game could not be saved.");
    EXPECT_EQ(shown[3].request.style, Platform::AlertStyle::Informational);
}

TEST_F(ExtensionsAlertTest, StoredSuppressionValuesDecideWithoutAsking)
{
    struct Case {
        const char *key;
        // No value means that the key is absent, which differs from a stored false: the absent key
        // lets the alert appear, the stored false suppresses it.
        std::optional<bool> stored;
        bool withHandler;
        bool shown;
        // No value means that the handler must not be called, even where the case passes one.
        std::optional<std::int64_t> handlerGets;
        const char *logLine; // after the tag "[n][W]:"
    } cases[] = {
        {"RemindRemoveItem", true, true, false, 1000, " (suppressed) 1000"},
        {"RemindRemoveItem", true, false, false, std::nullopt, " (suppressed)"},
        {"RemindMoveOldBuildsToTrashSOC", false, true, false, std::nullopt, " (suppressed)"},
        {"RemindKillDownload", false, true, false, std::nullopt, " (suppressed)"}, // any value suppresses
        {"RemindRemoveItem", std::nullopt, true, true, std::nullopt, nullptr},
        {"", std::nullopt, true, true, std::nullopt, nullptr},
    };
    // Carried across the cases because each call takes one number, whether its alert is shown or
    // suppressed.
    std::optional<int> serial;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " stored " << (c.stored ? int(*c.stored) : -1));
        defaults().removeObjectForKey(c.key);
        if (c.stored)
            defaults().setBool(*c.stored, c.key);
        // The presenter lives through all the cases, so each one is judged by how much the list
        // grew.
        const std::size_t before = presenter->presented().size();
        std::optional<std::int64_t> got;
        std::thread::id calledOn;
        // The handler writes to locals of this pass from the worker thread. The join below orders
        // those writes before the checks that read them here.
        AlertCompletionHandler handler = [&](std::int64_t answer) {
            got = answer;
            calledOn = std::this_thread::get_id();
        };
        // From a worker thread, as network completions call it.
        std::thread([&] {
            showWithTitle("Are you sure?", "", "Remove", "Cancel", c.key, nullptr, VDAlertStyleWarning,
                          c.withHandler ? handler : nullptr);
            // A remembered YES answers before the call returns, on this thread.
            if (c.handlerGets) {
                EXPECT_EQ(got, c.handlerGets);
                EXPECT_EQ(calledOn, std::this_thread::get_id());
            }
        }).join();
        if (!serial)
            serial = std::stoi(capture.log->lines(VDLogLevelTrace).at(0).substr(1));
        // The increment comes after the number is used: if the first case logged under 5, it looks
        // for [5][W]: and the next one for [6][W]:.
        const std::string tag = "[" + std::to_string((*serial)++) + "][W]:";
        if (c.logLine) {
            EXPECT_TRUE(capture.log->has(VDLogLevelTrace, tag + c.logLine));
        }
        // Runs for a fixed time instead of waiting for a condition, because an alert that must not
        // appear gives no event to wait for.
        OrvelleTest::runMainLoopFor(0.02);
        EXPECT_EQ(presenter->presented().size(), before + (c.shown ? 1 : 0));
        if (c.shown) {
            EXPECT_EQ(presenter->presented().back().request.suppressionText.has_value(), *c.key != '\0');
        }
        if (!c.handlerGets) {
            EXPECT_FALSE(got.has_value());
        }
    }
}

// The two keys remember opposite answers. RemindKillDownload keeps true after a ticked 1000,
// RemindMoveOldBuildsToTrashSOC keeps false after a ticked 1001 or stop. The other rows, unticked
// ones included, leave the key absent.
TEST_F(ExtensionsAlertTest, TickedAnswersAreRememberedByTheirKeys)
{
    struct Case {
        const char *key;
        int answer;
        bool ticked;
        std::optional<bool> stored;
    } cases[] = {
        {"RemindKillDownload", 1000, true, true},
        {"RemindKillDownload", 1001, true, std::nullopt},
        {"RemindKillDownload", 1002, true, std::nullopt},
        {"RemindKillDownload", 1000, false, std::nullopt},
        {"RemindMoveOldBuildsToTrashSOC", 1001, true, false},
        {"RemindMoveOldBuildsToTrashSOC", 1002, true, std::nullopt},
        {"RemindMoveOldBuildsToTrashSOC", AlertResponse::stop, true, false},
        {"RemindMoveOldBuildsToTrashSOC", 1001, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.answer << " ticked " << c.ticked);
        // Without this the first row's stored true would suppress the second row's alert, its
        // handler would not run and the wait below would fail.
        defaults().removeObjectForKey(c.key);
        presenter->script({c.answer, c.ticked});
        std::optional<std::int64_t> got;
        showWithTitle("Title", "Message", "Yes", "No", "Other", c.key, nullptr, VDAlertStyleWarning, nullptr,
                      [&](std::int64_t answer) { got = answer; });
        ASSERT_TRUE(runMainLoopUntil([&] { return got.has_value(); }));
        EXPECT_EQ(*got, c.answer);
        const auto value = defaults().objectForKey(c.key);
        // Asks for null first, so that an absent key is not mistaken for a stored false.
        EXPECT_EQ(value.isNull() ? std::nullopt : std::optional<bool>(defaults().boolForKey(c.key)),
                  c.stored);
    }
}

TEST_F(ExtensionsAlertTest, ADecidedQueueEndsTheOtherSheetsOnly)
{
    for (bool ticked : {true, false}) {
        SCOPED_TRACE(testing::Message() << "ticked " << ticked);
        // The ticked pass leaves a stored value, which would suppress all three alerts of the
        // unticked pass.
        defaults().removeObjectForKey("RemindRemoveDMGsSOC");
        auto queue = std::make_shared<AlertSuppressionQueue>();
        // 0 marks a slot whose alert has not been answered. The vector has its full size from the
        // start, so each handler can write to its own index.
        std::vector<std::int64_t> answers(3, 0);
        const std::size_t first = presenter->presented().size();
        for (int i = 0; i < 3; ++i)
            showWithTitle("“Game” is ready to play. Do you want to remove the download archive?", "",
                          "Remove", "Keep", "RemindRemoveDMGsSOC", queue, nullptr, VDAlertStyleWarning,
                          [&answers, i](std::int64_t answer) { answers[std::size_t(i)] = answer; });
        ASSERT_TRUE(waitForAlerts(first + 3));
        ASSERT_EQ(queue->alerts.size(), 3u);
        // The checks follow without running the main loop, so the answer has to reach the other
        // queued alerts within this call.
        presenter->answer(presenter->presented()[first].id, {1001, ticked});
        if (ticked) {
            EXPECT_EQ(answers, (std::vector<std::int64_t>{1001, AlertResponse::stop, AlertResponse::stop}));
            EXPECT_TRUE(queue->alerts.empty());
            EXPECT_TRUE(presenter->openAlerts().empty());
            // False alone could also come from an absent key. Together with the null check below
            // it shows that a false was stored.
            EXPECT_FALSE(defaults().boolForKey("RemindRemoveDMGsSOC"));
            EXPECT_FALSE(defaults().objectForKey("RemindRemoveDMGsSOC").isNull());
        } else {
            EXPECT_EQ(answers, (std::vector<std::int64_t>{1001, 0, 0}));
            EXPECT_EQ(queue->alerts.size(), 3u); // the answered one stays
            EXPECT_EQ(presenter->openAlerts().size(), 2u);
            // The handlers write into this pass's answers, so the two alerts still open are
            // answered before that vector goes away.
            for (auto id : presenter->openAlerts())
                presenter->answer(id, {1000, false});
        }
    }
}

TEST_F(ExtensionsAlertTest, ButtonsFollowTheirOrderAndModalFormsTakeNoWindow)
{
    struct Case {
        std::string first, second, third;
        std::vector<std::string> shown;
    } cases[] = {
        {"", "Cancel", "", {}}, // a cancel title alone is ignored: only OK
        {"Remove", "", "Other", {"Remove"}},
        {"Remove", "Cancel", "", {"Remove", "Cancel"}},
        {"Remove", "Cancel", "Other", {"Remove", "Cancel", "Other"}},
    };
    for (const auto &c : cases)
        showWithTitle("T", "", c.first, c.second, c.third, "", nullptr, VDAlertStyleWarning, nullptr,
                      nullptr);
    showInfoModalWithTitle("Info", "", "OK", "Cancel", nullptr);
    showCriticalModalWithTitle("Critical", "", "OK", "", nullptr);
    ASSERT_TRUE(waitForAlerts(6));
    const auto &shown = presenter->presented();
    // Relies on alerts being presented in call order: indexes 0 to 3 match the table, 4 and 5 are
    // the two modal calls.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(shown[i].request.buttonTitles, cases[i].shown) << i;
    EXPECT_EQ(shown[4].request.style, Platform::AlertStyle::Informational);
    EXPECT_EQ(shown[4].request.parent, nullptr);
    EXPECT_EQ(shown[5].request.style, Platform::AlertStyle::Critical);
}
