// The update framework end to end in-process: a feed and a signed archive from the stand-in
// store, installed over a bundle in a temporary applications folder, with the relaunch
// recorded. Every refused update leaves that folder exactly as it was.

#include "Client/Foundation/VDVersionComparator.hpp"
#include "Platform/System/Ed25519.hpp"
#include "Platform/System/Updater.hpp"
#include "Platform/System/UpdaterError.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tools/standin-store/StandinUpdates.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;
using namespace BundleFixtures;
using Platform::UpdaterError::Code;

namespace {

constexpr const char *identifier = "net.orvelle.client";

// Plays both the delegate and the user driver, so a run needs nobody at the screen. What the
// updater reports is kept here for the tests to read after the loop stops.
struct Recorder : Platform::UpdaterDelegate, Platform::UpdaterUserDriver {
    std::string feed;
    std::optional<Platform::Error> notFound;
    std::optional<Platform::Error> aborted;
    bool willRelaunch = false;
    // A run ends in one of three ways: nothing to install, an error, or a relaunch. run() polls
    // this, so an outcome that sets none of them shows up as a timeout.
    bool ended() const { return notFound || aborted || willRelaunch; }

    std::string feedURLString() override { return feed; }
    void didNotFindUpdate(const Platform::Error &error) override { notFound = error; }
    void didAbortWithError(const Platform::Error &error) override { aborted = error; }
    void willRelaunchApplication() override { willRelaunch = true; }

    void showUpdateFound(const Platform::AppcastItem &, std::function<void(bool)> reply) override
    {
        // Accepts at once; the install goes on from this reply.
        reply(true);
    }
    void showDownloadStarted(const Platform::AppcastItem &, std::function<void()>) override {}
    void showProgress(double, const std::string &) override {}
    void showInstalling() override {}
    void dismiss() override {}
};

// What one update offer is made of; each refusal case spoils one part.
struct Offer {
    // The defaults form a valid offer, one step above the installed 2.7.53, so an untouched Offer
    // installs.
    std::vector<ArchiveEntry> entries = bundleEntries("Orvelle", identifier, "2.7.54", "new");
    std::string itemVersion = "2.7.54";
    // Applied after the archive has been signed and measured, so a case can change the bytes sent
    // while the feed still describes the original ones.
    std::function<std::string(const std::string &archive)> served = [](const std::string &a) { return a; };
    // Left unset, run() signs with the test's own key. A function that returns an empty string is
    // a different thing: it offers an update with no signature.
    std::function<std::string(const std::string &archive, const std::string &key)> signature;
    std::string enclosureURL; // empty: the stand-in's file
    std::string feedURL;      // empty: the stand-in's feed
};

class UpdaterInstallTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Each test gets its own key pair. The public half goes into the installed bundle's
        // Info.plist below, and the private half signs the offers, which is what ties a good
        // archive to this installation.
        keys = *Platform::Ed25519::generateKeyPair();
        applications = OrvelleTest::makeTemporaryFolder("apps");
        auto installedEntries = bundleEntries("Orvelle", identifier, "2.7.53", "old");
        // Relies on bundleEntries putting Info.plist at index 3. If that order changes, the key
        // lands in another file and the installed copy no longer carries it.
        installedEntries[3].content = infoPlistText(identifier, "2.7.53", keys.publicKeyBase64);
        writeTree(applications, installedEntries);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the store.
        ASSERT_TRUE(store.start());
    }

    fs::path installed() const { return applications / "Orvelle.app"; }

    // Runs one launch of the framework against the offer and waits for its end.
    void run(const Offer &offer)
    {
        // The order matters: pack, sign the packed bytes, and only then let the offer alter what
        // is served.
        const std::string archive = tarGz(offer.entries);
        const std::string signature = offer.signature
                                          ? offer.signature(archive, keys.privateKeyBase64)
                                          : *Platform::Ed25519::sign(archive, keys.privateKeyBase64);
        updates.setFile("Orvelle-2.7.54.tar.gz", offer.served(archive));
        OrvelleStandin::StandinUpdateItem item;
        item.version = item.shortVersion = offer.itemVersion;
        item.fileName = offer.enclosureURL.empty() ? "Orvelle-2.7.54.tar.gz" : offer.enclosureURL;
        // The length of the archive as signed, not as served. A download cut by 16 bytes or padded
        // with 4096 therefore disagrees with the feed.
        item.length = archive.size();
        item.edSignature = signature;
        updates.setItems({item});
        recorder.feed = offer.feedURL.empty() ? updates.feedURL() : offer.feedURL;

        Platform::Updater::Configuration configuration;
        configuration.bundlePath = installed().string();
        configuration.compareVersions = [](std::string_view a, std::string_view b) {
            return VDVersionComparator::defaultComparator().compareVersion(a, b);
        };
        // Stands in for starting the program: the path and arguments are noted and no process is
        // launched.
        configuration.relaunch = [this](const std::string &path, const std::vector<std::string> &arguments) {
            relaunched = path;
            relaunchArguments = arguments;
        };
        // The recorder is passed twice, once as delegate and once as user driver. The updater is a
        // local, so it is held here while the loop below does the work.
        auto updater = Platform::Updater::create(configuration, &recorder, &recorder);
        updater->start();
        updater->checkForUpdates();
        // A timeout fails the test but returns from run() alone; the caller's next lines still
        // execute, so they must cope with a recorder that heard nothing.
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return recorder.ended(); }, 20));
    }

    Platform::Ed25519::KeyPair keys;
    fs::path applications;
    OrvelleStandin::StandinStore store;
    // Built from the store, so it has to stay declared after it: members are constructed in this
    // order and destroyed in reverse.
    OrvelleStandin::StandinUpdates updates{store};
    Recorder recorder;
    // Stays empty unless the relaunch callback ran, which lets a test tell "not relaunched" from
    // any path.
    std::optional<std::string> relaunched;
    std::vector<std::string> relaunchArguments;
};

TEST_F(UpdaterInstallTest, SignedUpdateIsSwappedInAndRelaunched)
{
    run(Offer{});
    // The message is read only when the assertion fails, and then aborted holds a value.
    ASSERT_FALSE(recorder.aborted) << recorder.aborted->message;
    EXPECT_TRUE(recorder.willRelaunch);
    std::ifstream executable(installed() / "Contents/MacOS/orvelle");
    std::string text;
    executable >> text;
    EXPECT_EQ(text, "new");
    EXPECT_TRUE(fs::exists(applications / "Orvelle.app.previous/Contents/MacOS/orvelle"));
    // An empty optional never equals a string, so this also proves that the callback ran.
    EXPECT_EQ(relaunched, installed().string());
    EXPECT_EQ(relaunchArguments, std::vector<std::string>{"-launchedFromUpdater"});
    // Only the two copies remain: the private download folder is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(applications), fs::directory_iterator()), 2);

    // Takes the path of the installed bundle, not of the copy it removes.
    Platform::UpdateInstaller::removePreviousCopy(installed().string());
    EXPECT_FALSE(fs::exists(applications / "Orvelle.app.previous"));
}

struct Refusal {
    const char *name;
    std::function<void(Offer &)> spoil;
    std::int64_t code; // the error the delegate hears
};

// Inherits the fixture's installed bundle, store and run(), and adds the refusal case as the
// parameter.
class UpdaterRefusalTest : public UpdaterInstallTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UpdaterRefusalTest, LeavesTheInstalledCopyUntouched)
{
    // Taken after SetUp has installed 2.7.53 and before the run, so the comparison at the end
    // covers the whole applications folder, including leftovers a refused update might drop beside
    // the bundle.
    const auto before = snapshot(applications);
    Offer offer;
    GetParam().spoil(offer);
    run(offer);

    // A refusal may arrive as an abort or as "not found"; the abort is looked at first. The null
    // check that follows catches a run that reported neither, before the pointer is used.
    const auto *error = recorder.aborted    ? &*recorder.aborted
                        : recorder.notFound ? &*recorder.notFound
                                            : nullptr;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, Platform::UpdaterError::domain);
    EXPECT_EQ(error->code, GetParam().code) << error->message;
    EXPECT_FALSE(recorder.willRelaunch);
    EXPECT_FALSE(relaunched);
    EXPECT_EQ(snapshot(applications), before);
}

using K = ArchiveEntry::Kind;

// The expected code shows how far each offer gets. Bundle contents are spoiled before packing, so
// those archives still carry a matching signature and length and must be refused for what is
// inside: WrongVersion, for one, packs 2.7.55 under a feed item that says 2.7.54.
INSTANTIATE_TEST_SUITE_P(
    Updates, UpdaterRefusalTest,
    ::testing::Values(
        Refusal{"BadSignature",
                [](Offer &o) {
                    // The right key over the wrong bytes: the signature is well formed but belongs
                    // to an archive one character longer.
                    o.signature = [](const std::string &archive, const std::string &key) {
                        return *Platform::Ed25519::sign(archive + "x", key);
                    };
                },
                Code::SignatureError},
        Refusal{"ForeignSignature",
                [](Offer &o) {
                    // The right bytes under a key pair made on the spot, whose public half the
                    // installed bundle does not hold.
                    o.signature = [](const std::string &archive, const std::string &) {
                        return *Platform::Ed25519::sign(
                            archive, Platform::Ed25519::generateKeyPair()->privateKeyBase64);
                    };
                },
                Code::SignatureError},
        Refusal{"MissingSignature",
                [](Offer &o) {
                    o.signature = [](const std::string &, const std::string &) { return std::string(); };
                },
                Code::SignatureError},
        Refusal{"TruncatedArchive",
                [](Offer &o) { o.served = [](const std::string &a) { return a.substr(0, a.size() - 16); }; },
                Code::DownloadFailed},
        Refusal{"OversizedArchive",
                [](Offer &o) { o.served = [](const std::string &a) { return a + std::string(4096, 'x'); }; },
                Code::DownloadFailed},
        Refusal{"ParentEntry",
                [](Offer &o) {
                    // The first ".." cancels Orvelle.app and the second climbs out of the folder
                    // being unpacked into.
                    o.entries.push_back({"Orvelle.app/../../escaped", K::File, "x"});
                },
                Code::UnarchivingError},
        Refusal{"AbsoluteEntry",
                [](Offer &o) {
                    o.entries.push_back({"/tmp/orvelle-absolute", K::File, "x"});
                },
                Code::UnarchivingError},
        Refusal{"EscapingLink",
                [](Offer &o) {
                    // Seen from Orvelle.app/Contents, two steps up reach the unpacking folder and
                    // the third leaves it. The entry's own path is harmless; its target is what
                    // must be refused.
                    o.entries.push_back({"Orvelle.app/Contents/out", K::Link, "../../.."});
                },
                Code::UnarchivingError},
        Refusal{"ForeignIdentifier",
                [](Offer &o) { o.entries = bundleEntries("Orvelle", "org.example.other", "2.7.54", "new"); },
                Code::ValidationError},
        Refusal{"WrongVersion",
                [](Offer &o) { o.entries = bundleEntries("Orvelle", identifier, "2.7.55", "new"); },
                Code::ValidationError},
        Refusal{"OlderVersion",
                [](Offer &o) {
                    // Feed and bundle agree on 2.7.52, so the one reason to refuse is that 2.7.53
                    // is already installed.
                    o.itemVersion = "2.7.52";
                    o.entries = bundleEntries("Orvelle", identifier, "2.7.52", "old");
                },
                Code::NoUpdate},
        Refusal{"PlainHttpFeedFromAnotherHost",
                [](Offer &o) { o.feedURL = "http://updates.example.com/appcast.xml"; }, Code::AppcastError},
        Refusal{"PlainHttpArchiveFromAnotherHost",
                [](Offer &o) { o.enclosureURL = "http://updates.example.com/Orvelle.tar.gz"; },
                Code::DownloadFailed}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

} // namespace
