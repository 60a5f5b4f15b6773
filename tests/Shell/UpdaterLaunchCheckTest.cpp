// The launch chain's update step against the stand-in store with the real framework: every
// way the check ends lets the chain go on exactly once, a build mismatch stops it, and an
// error kept from the launch is reported once the application goes online.

#include "Client/Foundation/VDVersionComparator.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Client/Shell/VDUpdaterController.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Ed25519.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tools/standin-store/StandinUpdates.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <gtest/gtest.h>

namespace {

// Describes a feed entry and puts no file in the store, so an accepted offer has nothing to
// download. An empty `cpuType` does not rule the item out for the machine under test.
OrvelleStandin::StandinUpdateItem offered(const std::string &version, const std::string &file,
                                          const std::string &cpuType = {})
{
    OrvelleStandin::StandinUpdateItem item;
    item.version = item.shortVersion = version;
    item.fileName = file;
    item.length = 1;
    item.cpuType = cpuType;
    return item;
}

// Answers the framework's offer the way the case says, and nothing else.
struct OfferAnswer : Platform::UpdaterUserDriver {
    bool install = false;
    int offers = 0;
    void showUpdateFound(const Platform::AppcastItem &, std::function<void(bool)> reply) override
    {
        ++offers;
        // The reply is given before this method returns, so the framework has to bear an answer in
        // the middle of its own call.
        reply(install);
    }
    // The cancel callback is dropped, so a download here ends by its own result and never by the
    // user.
    void showDownloadStarted(const Platform::AppcastItem &, std::function<void()>) override {}
    void showProgress(double, const std::string &) override {}
    void showInstalling() override {}
    void dismiss() override {}
};

class UpdaterLaunchCheckTest : public ::testing::Test {
  public:
    // The installed copy as a build without a configured key ships it.
    void dropUpdateKey()
    {
        // Written over the tree from SetUp with the same identifier and version, so the missing
        // key is the one difference.
        BundleFixtures::writeTree(
            folder, BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.53", "old"));
    }

  protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.start());
        folder = OrvelleTest::makeTemporaryFolder("launch");
        // A copy that takes updates: it carries an update key.
        auto entries = BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.53", "old");
        // Entry 3 is the bundle's property list, so this index depends on the order in
        // bundleEntries. The private half of the pair is not kept, because no test here needs a
        // signed archive.
        entries[3].content = BundleFixtures::infoPlistText(
            "net.orvelle.client", "2.7.53", Platform::Ed25519::generateKeyPair()->publicKeyBase64);
        BundleFixtures::writeTree(folder, entries);
        // A copy that a case may alter before the controller takes it over.
        feed = updates.feedURL();
    }
    // The defaults outlive the fixture. A skip switch left behind would let later cases continue
    // the chain without checking anything.
    void TearDown() override
    {
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(VDDebugSkipLaunchUpdateCheck);
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(VDDebugLocalTestServer);
    }

    // `bundleVersion` is copied when this is called, so a test has to change it first. The
    // closures keep `this` and the updater keeps a pointer to `driver`, so the controller must not
    // outlive the fixture; each test holds it as a local.
    VDUpdaterEnvironment environment()
    {
        VDUpdaterEnvironment e;
        e.bundleVersion = bundleVersion;
        e.makeUpdater = [this](Platform::UpdaterDelegate *delegate) {
            Platform::Updater::Configuration configuration;
            configuration.bundlePath = (folder / "Orvelle.app").string();
            configuration.compareVersions = [](std::string_view a, std::string_view b) {
                return VDVersionComparator::defaultComparator().compareVersion(a, b);
            };
            return Platform::Updater::create(configuration, delegate, &driver);
        };
        // Records the two texts joined by a bar instead of showing an alert that would wait for a
        // user.
        e.runBuildMismatchAlert = [this](const std::string &message, const std::string &informative) {
            mismatchAlert = message + "|" + informative;
        };
        e.networkOnline = [] { return true; };
        // Queued rather than sent in place: the request is copied, and the shared client is looked
        // up when the main loop gets there. A test has to run the loop before it looks for a
        // report.
        e.sendXMLRPC = [](const Platform::Dictionary &request) {
            Platform::MainQueue::async([request] {
                VDXMLRPCClient::sharedClient()->XMLRPCWithDictionary(request, nullptr, nullptr);
            });
        };
        return e;
    }

    // The controller at the launch chain's step; answers how often the chain went on.
    int runLaunchStep(VDUpdaterController &controller)
    {
        int continued = 0;
        controller.startForLaunchChain([&] { ++continued; });
        // The result is ignored because a timeout leaves the count at 0, which fails the caller's
        // comparison with 1.
        OrvelleTest::runMainLoopUntil([&] { return continued > 0; });
        OrvelleTest::runMainLoopFor(0.2); // a second continuation would come now
        return continued;
    }

    // Feed addresses go through the controller's delegate answer; point it at the stand-in.
    struct FeedController : VDUpdaterController {
        // The machine is fixed to x86_64 instead of being read from the host, so a "ppc" item is
        // unsuitable wherever the test runs.
        FeedController(VDUpdaterEnvironment e, std::string url)
            : VDUpdaterController(std::move(e), VDUpdateItemFilter({"x86_64", false, false, "en"})),
              url_(std::move(url))
        {
        }
        std::string feedURLString() override { return url_; }
        std::string url_;
    };

    // Declared before `updates`, which is built on it and has to be destroyed first.
    OrvelleStandin::StandinStore store;
    OrvelleStandin::StandinUpdates updates{store};
    std::filesystem::path folder;
    std::string feed;
    std::string bundleVersion = VDUpdaterController::compiledBuildNumber;
    OfferAnswer driver;
    std::optional<std::string> mismatchAlert;
};

// One way the launch check can end. `setUp` may change the installed copy, the feed's items, the
// feed's address and the user's answer.
struct Ending {
    const char *name;
    std::function<void(UpdaterLaunchCheckTest &, OrvelleStandin::StandinUpdates &, std::string &feed,
                       OfferAnswer &)>
        setUp;
    // Whether the ending leaves an error to be reported once the application goes online.
    bool keepsError;
};

class UpdateLaunchEndingTest : public UpdaterLaunchCheckTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(UpdateLaunchEndingTest, ContinuesTheChainOnce)
{
    // Has to come before the controller is made, since that takes copies of the environment and
    // the feed address.
    GetParam().setUp(*this, updates, feed, driver);
    FeedController controller(environment(), feed);
    EXPECT_EQ(runLaunchStep(controller), 1);
    EXPECT_EQ(controller.updaterError().has_value(), GetParam().keepsError);
    // Continuing the chain does not leave it; that takes goOnline.
    EXPECT_TRUE(controller.inLaunchChain());
}

// Having nothing newer, a refusal by the user and the debug switch are normal endings and keep no
// error. In NewerThanTheFeed the offered 2.7.10 is older than the installed 2.7.53. The other
// endings stopped the update for a reason worth reporting, yet the launch goes on all the same.
INSTANTIATE_TEST_SUITE_P(
    Endings, UpdateLaunchEndingTest,
    ::testing::Values(
        Ending{"UpToDate",
               [](auto &, auto &u, auto &, auto &) { u.setItems({offered("2.7.53", "a.tar.gz")}); }, false},
        Ending{"NewerThanTheFeed",
               [](auto &, auto &u, auto &, auto &) { u.setItems({offered("2.7.10", "a.tar.gz")}); }, false},
        Ending{"NothingForThisMachine",
               [](auto &, auto &u, auto &, auto &) { u.setItems({offered("2.7.99", "a.tar.gz", "ppc")}); },
               true},
        Ending{"UnreadableFeed", [](auto &, auto &u, auto &, auto &) { u.setFeedText("<html>not a feed"); },
               true},
        Ending{"FeedMissing", [](auto &, auto &, auto &f, auto &) { f += ".missing"; }, true},
        Ending{"NetworkError", [](auto &, auto &, auto &f, auto &) { f = "http://127.0.0.1:9/appcast.xml"; },
               true},
        Ending{"NotNow",
               [](auto &, auto &u, auto &, OfferAnswer &d) {
                   u.setItems({offered("2.7.54", "a.tar.gz")});
                   d.install = false;
               },
               false},
        Ending{"CopyWithoutAnUpdateKey",
               [](UpdaterLaunchCheckTest &t, auto &u, auto &, OfferAnswer &d) {
                   t.dropUpdateKey();
                   u.setItems({offered("2.7.54", "a.tar.gz")});
                   // The user would say yes, so the error cannot be mistaken for a refused offer.
                   d.install = true;
               },
               true},
        Ending{"DownloadRefused",
               [](auto &, auto &u, auto &, OfferAnswer &d) {
                   // The feed names a file the store does not have, so the check and the offer
                   // succeed and the download is what fails.
                   u.setItems({offered("2.7.54", "missing.tar.gz")});
                   d.install = true;
               },
               true},
        Ending{"SkippedByTheDebugSwitch",
               [](auto &, auto &, auto &, auto &) {
                   // No items are set for this case, and TearDown removes the switch again.
                   Platform::UserDefaults::standardUserDefaults().setBool(true, VDDebugSkipLaunchUpdateCheck);
               },
               false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UpdaterLaunchCheckTest, BuildMismatchQuitsBeforeAnythingLater)
{
    // Set before environment() copies it. It then differs from the compiled number, which is all
    // the mismatch needs.
    bundleVersion = "2.7.54";
    // A newer version is on offer, so a check that ran in spite of the mismatch would have
    // something to find.
    updates.setItems({offered("2.7.54", "a.tar.gz")});
    FeedController controller(environment(), feed);
    int continued = 0;
    controller.startForLaunchChain([&] { ++continued; });
    // A fixed wait, because the expected result is that nothing happens and there is no event to
    // wait for.
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_EQ(continued, 0);
    ASSERT_TRUE(mismatchAlert);
    EXPECT_NE(
        mismatchAlert->find("Failed to validate application build number|This host has mismatched build "
                            "numbers (2.7.54 vs 2.7.53)."),
        std::string::npos);
    // The updater exists but was never started, and the store saw no request for the feed: the
    // numbers are compared before any network use.
    EXPECT_FALSE(controller.updater()->started());
    EXPECT_TRUE(store.requestsTo(OrvelleStandin::StandinUpdates::feedPath).empty());
}

// Adds an XML-RPC client that talks to an endpoint on the same store, so reports travel the whole
// way and can be read back.
class UpdateErrorReportSendingTest : public UpdaterLaunchCheckTest {
  protected:
    void SetUp() override
    {
        UpdaterLaunchCheckTest::SetUp();
        VDXMLRPCClient::Configuration client;
        client.endpoint = [this] { return xmlrpc.url(); };
        // Reachability is set by hand, so the client does not depend on the state of the host's
        // network.
        client.reachability =
            std::make_unique<Platform::ManualReachability>(Platform::Reachability::Status::Reachable);
        VDXMLRPCClient::setSharedClient(VDXMLRPCClient::create(std::move(client)));
        OrvelleTest::runMainLoopFor(0.02);
        VDNetworkOnline = true;
        // An item for another processor makes the launch check keep an error, which is what there
        // is to report.
        updates.setItems({offered("2.7.99", "a.tar.gz", "ppc")});
    }
    void TearDown() override
    {
        // The client's endpoint closure holds this fixture, so the shared client is dropped before
        // the fixture goes. The online flag is global as well and is put back for the tests that
        // follow.
        VDXMLRPCClient::setSharedClient(nullptr);
        VDNetworkOnline = false;
        UpdaterLaunchCheckTest::TearDown();
    }

    std::vector<OrvelleStandin::XmlRpcReceivedCall> reports() const
    {
        return xmlrpc.callsTo(std::string(VDXMLRPCMethodUpdateErrorReport));
    }

    OrvelleStandin::XmlRpcEndpoint xmlrpc{store};
};

// The error is kept during the launch step and sent at the first goOnline. The second goOnline
// must find nothing left to send.
TEST_F(UpdateErrorReportSendingTest, NothingForThisMachineIsReportedOnceWhenGoingOnline)
{
    FeedController controller(environment(), feed);
    ASSERT_EQ(runLaunchStep(controller), 1);
    controller.goOnline();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !reports().empty(); }));
    controller.goOnline();
    // Leaves time for a second report to arrive, without which the count of one would prove
    // little.
    OrvelleTest::runMainLoopFor(0.5);
    const auto sent = reports();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].params.size(), 4u);
    EXPECT_EQ(sent[0].params[0].stringValue(), "Launch");
    // The reduced form of the error: code 1001 stands for no update found, and reason 3 is the
    // same reason that the full text in the fourth parameter names.
    EXPECT_EQ(
        sent[0].params[1].stringValue(),
        "[OVL REDUCED]\nDomain = OUUpdaterErrorDomain, Code = 1001\nReason = 3, Beta Participation = 0");
    // The label alone is compared, since the time after it differs from run to run.
    EXPECT_NE(sent[0].params[2].stringValue().find("OULastCheckTime:"), std::string::npos);
    EXPECT_NE(sent[0].params[3].stringValue().find("Software update not found (reason 3)"),
              std::string::npos);
}

// The setup is that of the test above, which does send a report, so the silence here comes from
// the switch alone.
TEST_F(UpdateErrorReportSendingTest, LocalTestServerNeverReports)
{
    Platform::UserDefaults::standardUserDefaults().setBool(true, VDDebugLocalTestServer);
    FeedController controller(environment(), feed);
    ASSERT_EQ(runLaunchStep(controller), 1);
    controller.goOnline();
    OrvelleTest::runMainLoopFor(0.5);
    EXPECT_TRUE(reports().empty());
}

} // namespace
