// Older copies of the client found when the launch goes online, and the offer to move them to
// the Trash: only copies of this client with an older build are offered; the answer, a
// remembered answer and a failed move each end as the user would expect.

#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/MainWindow/VDOlderBuilds.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Trash.hpp"
#include "Platform/UI/ScriptedAlertPresenter.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

// The stored value has three states: true moves the copies without asking, false leaves them
// without asking, and no value brings up the question. Clearing it therefore means removing the
// key, not setting it to false.
constexpr const char *kSuppressionKey = "RemindMoveOldBuildsToTrashSOC";

// Expects the bundle entries to put the copy at name plus ".app" directly under root, since that
// is the path returned and compared later. An empty version is passed on as it is, which gives a
// copy without a usable build number.
fs::path writeCopy(const fs::path &root, const std::string &name, const std::string &identifier,
                   const std::string &version)
{
    BundleFixtures::writeTree(root, BundleFixtures::bundleEntries(name, identifier, version, "#!/bin/sh\n"));
    return root / (name + ".app");
}

// Takes its list by value, so the caller's order is untouched. Both sides of a comparison go
// through it because the order in which copies are found is not part of the rule.
std::vector<std::string> sorted(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(OlderBuilds, OnlyCopiesOfThisClientWithAnOlderBuildAreOffered)
{
    const fs::path root = OrvelleTest::makeTemporaryFolder("older-builds");
    const std::string client = ORVELLE_CLIENT_BUNDLE_ID;
    const auto older = writeCopy(root, "Orvelle 1.0.9", client, "1.0.9");
    // Sits one folder deeper than the others, so finding it shows that the search goes below the
    // folder it is given.
    const auto muchOlder = writeCopy(root / "Archive", "Orvelle 0.9", client, "0.9");
    // The same build as the one asked about: "older" is strict, so an equal build stays out.
    writeCopy(root, "Orvelle Same", client, "1.0.10");
    writeCopy(root, "Orvelle Newer", client, "1.1");
    writeCopy(root, "Orvelle Unnumbered", client, "");
    // Build 0.1 would count as older, so only the different identifier keeps this one out.
    writeCopy(root, "Someone Else", "net.example.other", "0.1");

    // Build numbers compare as numbers: 1.0.9 is older than 1.0.10.
    EXPECT_EQ(sorted(VDFindOlderBuilds("1.0.10", {root.string()})),
              sorted({older.string(), muchOlder.string()}));
    // The running copy's build unknown: nothing is older.
    EXPECT_TRUE(VDFindOlderBuilds("", {root.string()}).empty());

    // A copy the user cannot remove (a package manager's) is never offered.
    if (::geteuid() != 0) {
        // Moving a folder away needs write permission on its parent, so the bit is taken from
        // Archive and not from the copy inside. The superuser passes such permission checks, hence
        // the condition around this block.
        fs::permissions(root / "Archive", fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_EQ(VDFindOlderBuilds("1.0.10", {root.string()}), std::vector<std::string>{older.string()});
        // Given back because entries of Archive could not be deleted while the bit is missing.
        fs::permissions(root / "Archive", fs::perms::owner_write, fs::perm_options::add);
    }
}

class OlderBuildsTrashTest : public testing::Test {
  protected:
    void SetUp() override
    {
        VDSetAlertPresenter(presenter);
        root = OrvelleTest::makeTemporaryFolder("older-trash");
        copies = {writeCopy(root, "Orvelle A", ORVELLE_CLIENT_BUNDLE_ID, "1").string(),
                  writeCopy(root, "Orvelle B", ORVELLE_CLIENT_BUNDLE_ID, "2").string()};
    }
    void TearDown() override
    {
        // The presenter is set for the whole process, so leaving it in place would send the alerts
        // of later tests to this fixture's script.
        VDSetAlertPresenter(nullptr);
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(kSuppressionKey);
    }

    // Not the opposite of copiesGone: with one of two copies moved, both are false, so a partial
    // move fails either expectation. With an empty list both are true.
    bool copiesRemain() const
    {
        return std::all_of(copies.begin(), copies.end(), [](const std::string &p) { return fs::exists(p); });
    }
    bool copiesGone() const
    {
        return std::none_of(copies.begin(), copies.end(), [](const std::string &p) { return fs::exists(p); });
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> shown;
        for (const auto &record : presenter->presented())
            shown.push_back(record.request.title);
        return shown;
    }

    // Shared with the code under test through VDSetAlertPresenter. GoogleTest builds a new fixture
    // object for each test, so the record of presented alerts starts empty.
    std::shared_ptr<Platform::ScriptedAlertPresenter> presenter =
        std::make_shared<Platform::ScriptedAlertPresenter>();
    fs::path root;
    std::vector<std::string> copies;
};

TEST_F(OlderBuildsTrashTest, MoveToTrashMovesEveryCopyAndSaysSo)
{
    // 1000 answers with the first button, "Move to Trash"; 1001, used further down, answers with
    // the second, "Do Not Move".
    presenter->script({1000, false});
    VDOfferToTrashOlderBuilds(copies, nullptr);
    // Two alerts are the question and then the report. The assertion must come before the indexing
    // below, which would read past the end if the report had not arrived.
    ASSERT_TRUE(runMainLoopUntil([&] { return presenter->presented().size() == 2; }));
    const auto &question = presenter->presented()[0].request;
    EXPECT_EQ(question.title, "Move older versions of the Orvelle app to the Trash?");
    EXPECT_EQ(question.buttonTitles, (std::vector<std::string>{"Move to Trash", "Do Not Move"}));
    EXPECT_TRUE(question.suppressionText.has_value());
    EXPECT_TRUE(copiesGone());
    // The Trash keeps moved items in its "files" subfolder, where each copy is expected under its
    // own name.
    for (const auto &copy : copies)
        EXPECT_TRUE(
            fs::exists(fs::path(Platform::Trash::homeTrashFolder()) / "files" / fs::path(copy).filename()))
            << copy;
    EXPECT_EQ(presenter->presented()[1].request.title, "Move to Trash complete.");
}

TEST_F(OlderBuildsTrashTest, DoNotMoveKeepsThemAndNothingIsAskedWithoutCopies)
{
    // Made before the real offer, so that a question wrongly asked for the empty list would show
    // up as a second title below.
    VDOfferToTrashOlderBuilds({}, nullptr);
    presenter->script({1001, false});
    VDOfferToTrashOlderBuilds(copies, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return !presenter->presented().empty(); }));
    // Nothing signals that an alert or a move did not happen, so the loop runs a little longer to
    // let a late one appear.
    runMainLoopFor(0.3);
    EXPECT_EQ(titles(), std::vector<std::string>{"Move older versions of the Orvelle app to the Trash?"});
    EXPECT_TRUE(copiesRemain());
}

TEST_F(OlderBuildsTrashTest, ARememberedAnswerActsWithoutAskingOrReporting)
{
    // Remembered "Move to Trash": moved, no question, no report.
    Platform::UserDefaults::standardUserDefaults().setBool(true, kSuppressionKey);
    VDOfferToTrashOlderBuilds(copies, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return copiesGone(); }));
    runMainLoopFor(0.3);
    EXPECT_TRUE(presenter->presented().empty());

    // Remembered "Do Not Move": nothing happens.
    copies = {writeCopy(root, "Orvelle C", ORVELLE_CLIENT_BUNDLE_ID, "1").string()};
    // An explicit false, unlike a missing value, must also silence the question; the new copy
    // gives a wrong move something to take.
    Platform::UserDefaults::standardUserDefaults().setBool(false, kSuppressionKey);
    VDOfferToTrashOlderBuilds(copies, nullptr);
    runMainLoopFor(0.3);
    EXPECT_TRUE(presenter->presented().empty());
    EXPECT_TRUE(copiesRemain());
}

TEST_F(OlderBuildsTrashTest, ACopyThatCannotBeMovedIsReportedAsAnError)
{
    // The second copy went away after it was found.
    fs::remove_all(copies[1]);
    presenter->script({1000, false});
    VDOfferToTrashOlderBuilds(copies, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return presenter->presented().size() == 2; }));
    // The copy that is still there is moved even though the other one fails.
    EXPECT_FALSE(fs::exists(copies[0]));
    const auto &report = presenter->presented()[1].request;
    EXPECT_NE(report.title, "Move to Trash complete.");
    // Title and message are joined so that the path of the failed copy may stand in either.
    EXPECT_NE((report.title + " " + report.message).find(copies[1]), std::string::npos)
        << report.title << " / " << report.message;
}

} // namespace
