/*
 * Runs the user session and the user identity on temporary folders with hand-made inputs, so that
 * no result rests on the real machine or a real server. The session tests post sign-ins, run the
 * main loop and then look at the requests caught in `sent` and at the stored file. The identity
 * tests call configure to play each new start of the program. Many steps build on the file left by
 * the step before, so their order matters.
 */
#include "Client/Server/VDUserIdentity.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDUserSession.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

Platform::Array paramsOf(const Platform::Dictionary &request)
{
    return *Platform::Value(request)["VDXMLRPCParams"].array();
}

// Reaches the session only through the notification center. Callers run the main loop afterwards,
// before they look at the effects.
void signIn(const std::string &uid)
{
    Platform::NotificationCenter::defaultCenter().post(
        Platform::Notification{VDUserLoginNotification, uid, nullptr, {}});
}

} // namespace

class VDUserSessionTest : public ::testing::Test {
  protected:
    // The callbacks capture the fixture, so a session made from this must not outlive the test. A
    // second load with it plays the next run on the same folder.
    VDUserSession::Configuration configuration()
    {
        VDUserSession::Configuration c;
        c.folder = [this] { return folder; };
        c.sessionGamesCount = [] { return std::pair<std::uint64_t, std::uint64_t>{3, 1}; };
        c.send = [this](const Platform::Dictionary &request) { sent.push_back(request); };
        // Stands in for the repeating timer: it checks the times asked for, counts the start and
        // fires once inside the call, so no test has to wait for the interval.
        c.scheduler = [this](double first, double interval, std::function<void()> fire) {
            EXPECT_EQ(first, 0);
            EXPECT_EQ(interval, 10'800);
            ++timersStarted;
            fire();
            return std::function<void()>([] {});
        };
        return c;
    }

    std::filesystem::path folder = OrvelleTest::makeTemporaryFolder("session");
    std::vector<Platform::Dictionary> sent;
    int timersStarted = 0;
};

TEST_F(VDUserSessionTest, MetricsFollowTheSignedInUserAndTheFileRoundTrips)
{
    auto session = VDUserSession::load(configuration());
    OrvelleTest::runMainLoopFor(0.05);
    EXPECT_EQ(timersStarted, 1);
    EXPECT_TRUE(sent.empty()); // nobody signed in yet
    EXPECT_FALSE(std::filesystem::exists(folder / "Session.ovl"));

    signIn("42");
    OrvelleTest::runMainLoopFor(0.05);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Platform::Value(sent[0])["VDXMLRPCMethod"].stringValue(), "client.sessionMetrics");
    EXPECT_EQ(paramsOf(sent[0]), (Platform::Array{"42", "3", "1", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(std::filesystem::status(folder / "Session.ovl").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The same user again: no reset, no timer, no write.
    VDPlayedGame demo;
    demo.productID = "9";
    demo.isDemoReady = true;
    session->setLastPlayed(demo);
    signIn("42");
    OrvelleTest::runMainLoopFor(0.05);
    EXPECT_EQ(timersStarted, 2);
    EXPECT_EQ(session->lastPlayedDemoPID(), "9");

    // Read back by the next run.
    auto next = VDUserSession::load(configuration());
    EXPECT_EQ(next->lastUserID(), "42");
    EXPECT_EQ(next->lastPlayedDemoPID(), "9");
    // Gone before the next sign-in, so that this second session does not answer it too, into the
    // same `sent` and folder.
    next.reset();

    // Another user: both played ids cleared, metrics at once for the new user.
    VDPlayedGame game;
    game.productID = "5";
    game.isGameReady = true;
    session->setLastPlayed(game);
    sent.clear();
    signIn("77");
    OrvelleTest::runMainLoopFor(0.05);
    EXPECT_FALSE(session->lastPlayedDemoPID());
    EXPECT_FALSE(session->lastPlayedPurchasePID());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(paramsOf(sent.back())[0], Platform::Value("77"));

    // A damaged file gives a fresh session.
    {
        // The temporary stream closes at the end of the statement, so the text has replaced the
        // old content before load reads it.
        std::ofstream(folder / "Session.ovl") << "damaged";
    }
    EXPECT_FALSE(VDUserSession::load(configuration())->lastUserID());
}

// Shows which games setLastPlayed takes and which launches are reported. A ready game of an
// external service without a download, or one tagged local without a link, leaves neither an id
// nor a file.
TEST_F(VDUserSessionTest, PlayedGamesAndLaunchReports)
{
    auto session = VDUserSession::load(configuration());
    VDPlayedGame key;
    key.productID = "1";
    key.isGameReady = true;
    key.isStaticNoDownloadExternalServiceAppType = true;
    VDPlayedGame unlinkedLocal;
    unlinkedLocal.productID = "2";
    unlinkedLocal.isGameReady = true;
    unlinkedLocal.isTaggedWithLocal = true;
    session->setLastPlayed(key);
    session->setLastPlayed(unlinkedLocal);
    EXPECT_FALSE(session->lastPlayedPurchasePID());
    EXPECT_FALSE(std::filesystem::exists(folder / "Session.ovl"));
    unlinkedLocal.isLinkedLocal = true;
    session->setLastPlayed(unlinkedLocal);
    EXPECT_EQ(session->lastPlayedPurchasePID(), "2");

    struct Case {
        VDPlayedGame game;
        std::optional<Platform::Array> params;
    };
    VDPlayedGame demo;
    demo.productID = "123";
    demo.isDemoReady = true;
    VDPlayedGame linked;
    linked.localCloudLinkedProductID = "77";
    linked.bundleID = "net.game";
    // The demo has no bundle ID, so a single space is sent in its place, and its 1 stands third.
    // The linked game has no product ID of its own, so 77 is sent and the last value is 1. A game
    // with neither id gives no report.
    const Case cases[] = {{demo, Platform::Array{"123", " ", "1", "0", "0"}},
                          {linked, Platform::Array{"77", "net.game", "0", "0", "1"}},
                          {VDPlayedGame{}, std::nullopt}};
    for (const Case &c : cases) {
        sent.clear();
        VDReportGameLaunch(c.game, [this](const Platform::Dictionary &request) { sent.push_back(request); });
        if (!c.params) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Platform::Value(sent[0])["VDXMLRPCMethod"].stringValue(), "client.reportGameLaunch");
        EXPECT_EQ(paramsOf(sent[0]), *c.params);
    }
}

class VDUserIdentityTest : public ::testing::Test {
  protected:
    // Plays a new start of the program on a machine with these values: the identity settled before
    // is dropped, while the file in `folder` stays. nullopt means that the machine does not give
    // the value.
    void configure(std::optional<std::string> model, std::optional<std::string> serial,
                   std::optional<std::string> uuid)
    {
        VDUserIdentity::Configuration c;
        c.folder = [this] { return folder; };
        c.hardwareModel = [model] { return model; };
        c.platformSerialNumber = [serial] { return serial; };
        c.platformUUID = [uuid] { return uuid; };
        VDUserIdentity::configure(c);
    }

    std::filesystem::path folder = OrvelleTest::makeTemporaryFolder("hidden");
    const std::string uuid = "0A1B2C3D-0000-4000-8000-0123456789AB";
};

TEST_F(VDUserIdentityTest, SettlesOncePerMachineWithItsReasonBits)
{
    using namespace VDUserIdentityReason;
    configure("X1", "SER1", uuid);
    const std::string first = VDUserIdentity::userIdentity();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(VDUserIdentity::reason(), NoData | FileMissing | FileUnreadable);
    EXPECT_EQ(VDUserIdentity::reasonText(), "0x7");
    EXPECT_EQ(VDUserIdentity::userIdentity(), first);

    struct Case {
        const char *name;
        std::optional<std::string> model, serial, platformUUID;
        bool sameGUID;
        std::uint64_t reason;
    };
    // Both cases start from the file made for X1 and SER1. The first matches it and keeps the GUID
    // with no bits set; in the second there is no serial to match SER1 and OTHER does not fit
    // either, so a new GUID is made.
    const Case cases[] = {
        {"same machine", "X1", "SER1", uuid, true, 0},
        {"serial now unknown, UUID differs", "X1", std::nullopt, "OTHER", false, SerialChanged | SerialEmpty},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.model, c.serial, c.platformUUID);
        EXPECT_EQ(VDUserIdentity::userIdentity() == first, c.sameGUID);
        EXPECT_EQ(VDUserIdentity::reason(), c.reason);
    }
}

TEST_F(VDUserIdentityTest, MovedDamagedAndUnwritableIdentities)
{
    using namespace VDUserIdentityReason;
    // Made without a serial number: the platform UUID stands in, and only it is compared.
    configure("X1", std::nullopt, uuid);
    const std::string first = VDUserIdentity::userIdentity();
    // A serial number that turns up later must not change the identity, as long as the UUID it was
    // made with still fits.
    configure("X1", "SER-NEW", uuid);
    EXPECT_EQ(VDUserIdentity::userIdentity(), first);
    EXPECT_EQ(VDUserIdentity::reason(), 0u);

    configure("Other", "SER-NEW", "ELSE");
    const std::string moved = VDUserIdentity::userIdentity();
    EXPECT_NE(moved, first);
    // The serial passed is the same as before, but the stored identity still rests on the old
    // UUID, which ELSE does not match; hence SerialChanged.
    EXPECT_EQ(VDUserIdentity::reason(), ModelChanged | SerialChanged);

    {
        // The text is longer than the header, so the failure is ContainerFailed alone, without the
        // bits for a missing or unreadable file.
        std::ofstream(folder / "useridentity.ovl")
            << "damaged file of some length, more than the header needs.......";
    }
    configure("Other", "SER-NEW", "ELSE");
    EXPECT_NE(VDUserIdentity::userIdentity(), moved);
    EXPECT_EQ(VDUserIdentity::reason(), ContainerFailed);

    // A folder that cannot be written: the GUID is used anyway, the next run makes another.
    const auto blocker = folder / "file";
    {
        // A plain file in the place of a parent folder: nothing can be created below it, whatever
        // rights the test runs with.
        std::ofstream(blocker) << "x";
    }
    VDUserIdentity::Configuration c;
    c.folder = [blocker] { return blocker / "hidden"; };
    c.hardwareModel = [] { return std::optional<std::string>(""); };
    c.platformSerialNumber = [] { return std::optional<std::string>(); };
    c.platformUUID = [] { return std::optional<std::string>(); };
    VDUserIdentity::configure(c);
    const std::string unsaved = VDUserIdentity::userIdentity();
    EXPECT_FALSE(unsaved.empty());
    EXPECT_EQ(VDUserIdentity::reason(), NoData | FileMissing | FileUnreadable | ModelEmpty | SerialEmpty |
                                            PlatformUUIDEmpty | WriteFailed | PathNotWritable);
    VDUserIdentity::configure(c);
    EXPECT_NE(VDUserIdentity::userIdentity(), unsaved);
}

// A missing key leaves an empty field and the rest is still read. A value of the wrong type, such
// as the number 5 for the model, or a coder that is no dictionary gives no identity at all.
TEST_F(VDUserIdentityTest, AnAbsentKeyLeavesItsFieldEmpty)
{
    using Platform::Value;
    const auto missingModel = VDUserIdentity::initWithCoder(
        Value(Platform::Dictionary{{"GUID", Value(uuid)}, {"serial", Value("SER1")}}));
    ASSERT_TRUE(missingModel);
    EXPECT_EQ(missingModel->GUID, uuid);
    EXPECT_EQ(missingModel->model, "");
    EXPECT_EQ(missingModel->serial, "SER1");

    EXPECT_FALSE(VDUserIdentity::initWithCoder(
        Value(Platform::Dictionary{{"GUID", Value(uuid)}, {"model", Value(5)}, {"serial", Value("SER1")}})));
    EXPECT_FALSE(VDUserIdentity::initWithCoder(Value("not a dictionary")));
}
