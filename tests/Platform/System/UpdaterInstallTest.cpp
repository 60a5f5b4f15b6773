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

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace BundleFixtures;
using Platform::UpdaterError::Code;

namespace {

// The identifier of the installed copy and of a good offer; an archive whose bundle carries
// another one ends in a ValidationError.
constexpr const char *identifier = "net.orvelle.client";

// Plays both the delegate and the user interface of the updater, so one object sees the whole
// course of an update. It agrees to each offer and keeps how the check ended.
struct Recorder : Platform::UpdaterDelegate, Platform::UpdaterUserDriver {
    std::string feed;
    std::optional<Platform::Error> notFound;
    std::optional<Platform::Error> aborted;
    bool willRelaunch = false;
    // One of three ends: no update, an error, or a relaunch about to happen. run() turns the main
    // loop until this holds, so an end not recorded here would show as a failed wait.
    bool ended() const { return notFound || aborted || willRelaunch; }

    std::string feedURLString() override { return feed; }
    void didNotFindUpdate(const Platform::Error &error) override { notFound = error; }
    void didAbortWithError(const Platform::Error &error) override { aborted = error; }
    void willRelaunchApplication() override { willRelaunch = true; }

    // Counts offers, so a test can tell an update withheld from the user from one refused after it
    // was accepted.
    int offers = 0;
    void showUpdateFound(const Platform::AppcastItem &, std::function<void(bool)> reply) override
    {
        ++offers;
        // Answers at once, inside the call, so the download follows with nobody at the screen.
        reply(true);
    }
    void showDownloadStarted(const Platform::AppcastItem &, std::function<void()>) override {}
    void showProgress(double, const std::string &) override {}
    void showInstalling() override {}
    void dismiss() override {}
};

// What one update offer is made of; each refusal case spoils one part.
struct Offer {
    // The defaults make a good update from 2.7.53 to 2.7.54, so a case changes just what it is
    // about and the rest stays valid.
    std::vector<ArchiveEntry> entries = bundleEntries("Orvelle", identifier, "2.7.54", "new");
    // The version the feed claims, kept apart from the one inside the bundle so that the two can
    // be made to disagree.
    std::string itemVersion = "2.7.54";
    // Applied after the archive is signed and measured, so a change made here is one the feed's
    // signature and length know nothing of.
    std::function<std::string(const std::string &archive)> served = [](const std::string &a) { return a; };
    // Left unset, run() signs with the fixture's own key. A function that returns an empty string
    // is something else: it offers the update without a signature.
    std::function<std::string(const std::string &archive, const std::string &key)> signature;
    std::string enclosureURL; // empty: the stand-in's file
    std::string feedURL;      // empty: the stand-in's feed
    // The feed or the archive is reached through a redirect to plain http off this machine.
    bool feedRedirectsAway = false;
    bool archiveRedirectsAway = false;
    // When false, run() gives the feed item a length of 0 in place of the archive's size.
    bool announceLength = true;
    std::size_t feedPadding = 0; // bytes of comment appended to a valid feed
    // Put into the feed as raw text, so it can hold what a number field could not, such as "12ab"
    // or a value past 64 bits.
    std::optional<std::string> lengthText; // the enclosure's length attribute as the feed writes it
    // Replaces the updater's own maximum archive size; unset, the default of the configuration
    // stays in force.
    std::optional<std::uint64_t> unannouncedArchiveCap;
};

// A listener on another loopback address that the updater must never reach: it stands for
// a plain http host elsewhere, and a connection shows a hop was followed.
class OffLimitsHost {
  public:
    // Any failing step leaves the address empty, which SetUp checks before a test goes on. Without
    // that check, a host that never listened would pass for one that was never reached.
    OffLimitsHost()
    {
        // Non-blocking, so wasReached() can ask for a connection and get an answer at once when
        // there is none.
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Port 0 lets the kernel pick a free one; getsockname reads back which it was, and only
        // then can the address be written.
        address.sin_port = 0;
        inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
        socklen_t size = sizeof address;
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            listen(socket_, 8) != 0 || getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        url_ = "http://127.0.0.2:" + std::to_string(ntohs(address.sin_port)) + "/Orvelle.tar.gz";
    }
    ~OffLimitsHost()
    {
        if (socket_ >= 0)
            close(socket_);
    }
    const std::string &url() const { return url_; }
    // The kernel completes connections into the listen queue by itself, so one made during the run
    // is still found here afterwards. Each call takes one connection off the queue, so a second
    // call answers for the next one.
    bool wasReached() const
    {
        const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return false;
        close(connection);
        return true;
    }

  private:
    int socket_ = -1;
    std::string url_;
};

// Bytes that do not compress, so an archive holding them is as long as they are.
std::string noise(std::size_t size)
{
    // A fixed seed gives the same bytes on each run, so the archive's size does not vary between
    // runs.
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (auto &byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

class UpdaterInstallTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The pair ties the two sides together: the public key goes into the installed bundle's
        // Info.plist, and run() signs offers with the private one.
        keys = *Platform::Ed25519::generateKeyPair();
        applications = OrvelleTest::makeTemporaryFolder("apps");
        auto installedEntries = bundleEntries("Orvelle", identifier, "2.7.53", "old");
        // Counts on the Info.plist being the fourth entry that bundleEntries returns; a change of
        // order there would put this text into another file.
        installedEntries[3].content = infoPlistText(identifier, "2.7.53", keys.publicKeyBase64);
        writeTree(applications, installedEntries);
        ASSERT_TRUE(store.start());
        ASSERT_FALSE(offLimits.url().empty());
        store.route("GET", "/away", [this](const OrvelleStandin::StandinRequest &) {
            OrvelleStandin::StandinResponse response;
            response.status = 302;
            response.headers.emplace_back("Location", offLimits.url());
            return response;
        });
    }

    fs::path installed() const { return applications / "Orvelle.app"; }

    // Runs one launch of the framework against the offer and waits for its end.
    void run(const Offer &offer)
    {
        // The order matters: the archive is packed and signed first and altered by "served" last.
        // An entry added to the offer is therefore properly signed and reaches the unpacking
        // checks, while a change in "served" breaks what the feed promised.
        const std::string archive = tarGz(offer.entries);
        const std::string signature = offer.signature
                                          ? offer.signature(archive, keys.privateKeyBase64)
                                          : *Platform::Ed25519::sign(archive, keys.privateKeyBase64);
        updates.setFile("Orvelle-2.7.54.tar.gz", offer.served(archive));
        OrvelleStandin::StandinUpdateItem item;
        item.version = item.shortVersion = offer.itemVersion;
        item.fileName = offer.enclosureURL.empty() ? "Orvelle-2.7.54.tar.gz" : offer.enclosureURL;
        // Comes after the line above, so the redirect wins over an address set in the offer.
        if (offer.archiveRedirectsAway)
            item.fileName = store.url("/away");
        item.length = offer.announceLength ? archive.size() : 0;
        item.edSignature = signature;
        updates.setItems({item});
        if (offer.feedPadding > 0 || offer.lengthText) {
            std::string feed = OrvelleStandin::StandinUpdates::appcastText({item}, store.url("/updates/"));
            // The exact attribute text to look for, for example length="1234" for an archive of
            // 1234 bytes. The feed writer must keep this form: if it is not found, replace throws.
            const std::string length = "length=\"" + std::to_string(item.length) + "\"";
            if (offer.lengthText)
                feed.replace(feed.find(length), length.size(), "length=\"" + *offer.lengthText + "\"");
            // The padding sits in a comment after the feed's own text, so the feed grows while its
            // items stay the same. With a padding of 0 the comment is simply empty.
            updates.setFeedText(feed + "<!--" + std::string(offer.feedPadding, 'x') + "-->\n");
        }
        recorder.feed = offer.feedURL.empty() ? updates.feedURL() : offer.feedURL;
        if (offer.feedRedirectsAway)
            recorder.feed = store.url("/away");

        Platform::Updater::Configuration configuration;
        configuration.bundlePath = installed().string();
        configuration.compareVersions = [](std::string_view a, std::string_view b) {
            return VDVersionComparator::defaultComparator().compareVersion(a, b);
        };
        // Only records the call, so the test process stays alive and can check which bundle would
        // be started and with what arguments.
        configuration.relaunch = [this](const std::string &path, const std::vector<std::string> &arguments) {
            relaunched = path;
            relaunchArguments = arguments;
        };
        if (offer.unannouncedArchiveCap)
            configuration.maximumArchiveBytes = *offer.unannouncedArchiveCap;
        // The recorder is passed twice, once for each of its two roles.
        auto updater = Platform::Updater::create(configuration, &recorder, &recorder);
        updater->start();
        updater->checkForUpdates();
        // The updater is a local, so the loop has to finish here while it still exists. A failed
        // ASSERT leaves only run(), not the calling test, which then goes on to its own checks.
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return recorder.ended(); }));
    }

    Platform::Ed25519::KeyPair keys;
    fs::path applications;
    // Declared before the store, and so destroyed after it: the "/away" handler reads this address
    // whenever the store answers.
    OffLimitsHost offLimits;
    OrvelleStandin::StandinStore store;
    // Built on the store and so declared after it; swapping the two would hand it a store that is
    // not constructed yet.
    OrvelleStandin::StandinUpdates updates{store};
    // Not cleared between runs, so each test calls run() once: on a second call ended() would hold
    // from the start and the wait would be over at once.
    Recorder recorder;
    std::optional<std::string> relaunched;
    std::vector<std::string> relaunchArguments;
};

TEST_F(UpdaterInstallTest, SignedUpdateIsSwappedInAndRelaunched)
{
    run(Offer{});
    ASSERT_FALSE(recorder.aborted) << recorder.aborted->message;
    EXPECT_TRUE(recorder.willRelaunch);
    std::ifstream executable(installed() / "Contents/MacOS/orvelle");
    std::string text;
    executable >> text;
    EXPECT_EQ(text, "new");
    // The replaced copy is kept beside the new one until removePreviousCopy is called, which the
    // end of this test does.
    EXPECT_TRUE(fs::exists(applications / "Orvelle.app.previous/Contents/MacOS/orvelle"));
    EXPECT_EQ(relaunched, installed().string());
    EXPECT_EQ(relaunchArguments, std::vector<std::string>{"-launchedFromUpdater"});
    // Only the two copies remain: the private download folder is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(applications), fs::directory_iterator()), 2);

    Platform::UpdateInstaller::removePreviousCopy(installed().string());
    EXPECT_FALSE(fs::exists(applications / "Orvelle.app.previous"));
}

// The counterpart of OversizedArchiveWithoutLength: a missing length alone is no reason to refuse,
// as long as the archive stays under the configured maximum.
TEST_F(UpdaterInstallTest, ArchiveWithoutALengthWithinTheCapIsInstalled)
{
    Offer offer;
    offer.announceLength = false;
    run(offer);
    ASSERT_FALSE(recorder.aborted) << recorder.aborted->message;
    EXPECT_TRUE(recorder.willRelaunch);
}

// The feed's version and address are the feed's own text: a "&#10;" in them forges no line of
// the updater's log, of the lines it passes on, or of an error report.
TEST_F(UpdaterInstallTest, AFeedsLineBreaksForgeNoLogLine)
{
    // Guards the collected lines should the sink be called from a thread other than this one.
    std::mutex mutex;
    std::vector<std::string> passedOn;
    Platform::Updater::log().setSink([&](bool, const std::string &text) {
        std::lock_guard lock(mutex);
        passedOn.push_back(text);
    });
    Offer offer;
    offer.itemVersion = "2.7.54\nFound update 9.9.9";
    offer.enclosureURL = store.url("/updates/Orvelle-2.7.54.tar.gz") + "\nInstalling the update 9.9.9";
    // Makes sure that the line break reaches the feed as "&#10;". An XML parser turns a raw line
    // break in an attribute into a space, and the test would then prove nothing.
    OrvelleStandin::StandinUpdateItem item;
    item.version = offer.itemVersion;
    item.fileName = offer.enclosureURL;
    ASSERT_NE(OrvelleStandin::StandinUpdates::appcastText({item}, "").find("&#10;"), std::string::npos);
    run(offer);
    // The sink refers to this test's own vector and mutex, while the log lives on after the test,
    // so it is taken off before they go.
    Platform::Updater::log().setSink(nullptr);

    std::lock_guard lock(mutex);
    const auto kept = Platform::Updater::log().recent(300, Platform::UpdaterLog::capacity);
    // The doubled backslash stands for a visible backslash and "n" in the logged text: the forged
    // line stays part of the real one. The second entry stops early because the store's address
    // follows.
    for (const char *line :
         {"Found update 2.7.54\\nFound update 9.9.9", "Downloading the update from http://"}) {
        EXPECT_TRUE(std::any_of(passedOn.begin(), passedOn.end(), [&](const std::string &text) {
            return text.starts_with(line);
        })) << line;
        EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const Platform::UpdaterLogLine &l) {
            return l.text.starts_with(line);
        })) << line;
    }
    for (const auto &text : passedOn)
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    for (const auto &l : kept)
        EXPECT_EQ(l.text.find('\n'), std::string::npos) << l.text;
}

// A build without a configured key ships a bundle without one: it takes no update at all, so
// it offers none, and says why.
TEST_F(UpdaterInstallTest, ACopyWithoutAnUpdateKeyOffersNoUpdate)
{
    // Leaves out the key argument that SetUp passed. The stream is a temporary and closes at the
    // end of this statement, so the snapshot below already sees the new text.
    std::ofstream(installed() / "Contents/Info.plist", std::ios::trunc) << infoPlistText(identifier, "2.7.53");
    const auto before = snapshot(applications);
    run(Offer{});
    // The offer itself is good and signed, so the missing key alone has to stop it, before the
    // user is asked and before the archive is requested.
    EXPECT_EQ(recorder.offers, 0);
    EXPECT_FALSE(recorder.aborted);
    ASSERT_TRUE(recorder.notFound);
    EXPECT_EQ(Platform::UpdaterError::noUpdateReason(*recorder.notFound),
              Platform::UpdaterError::NoItemForThisSystem);
    EXPECT_NE(recorder.notFound->message.find("no update key"), std::string::npos)
        << recorder.notFound->message;
    EXPECT_EQ(store.requestsTo("/updates/Orvelle-2.7.54.tar.gz").size(), 0u);
    EXPECT_FALSE(recorder.willRelaunch);
    EXPECT_EQ(snapshot(applications), before);
}

// Https may lead to https on any host. Plain http is followed only from one loopback address to
// another, never down from https, not even to this machine, and ftp is refused.
TEST(UpdaterRedirects, EveryHopKeepsTheAddressRule)
{
    struct Hop {
        const char *from;
        const char *to;
        bool followed;
    };
    for (const auto &hop : std::vector<Hop>{
             {"https://a.example/feed", "https://b.example/feed", true},
             {"http://127.0.0.1:8/feed", "http://localhost:9/feed", true},
             {"http://127.0.0.1:8/feed", "https://b.example/feed", true},
             {"https://a.example/feed", "http://a.example/feed", false},
             {"https://a.example/feed", "http://127.0.0.1/feed", false},
             {"http://127.0.0.1:8/feed", "http://b.example/feed", false},
             {"https://a.example/feed", "ftp://a.example/feed", false},
         })
        EXPECT_EQ(Platform::Updater::isAcceptableRedirect(hop.from, hop.to), hop.followed)
            << hop.from << " -> " << hop.to;
}

// A length no archive may have is refused before the archive is asked for or a byte written.
class UpdaterAnnouncedLengthTest : public UpdaterInstallTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(UpdaterAnnouncedLengthTest, AbsurdLengthIsRefusedBeforeTheDownload)
{
    const auto before = snapshot(applications);
    Offer offer;
    offer.lengthText = GetParam();
    // Sets the maximum to 1048576 bytes, so that the value "1048577" below is too long by a single
    // byte.
    offer.unannouncedArchiveCap = 1 << 20;
    run(offer);
    ASSERT_TRUE(recorder.aborted);
    EXPECT_EQ(recorder.aborted->code, Code::DownloadFailed) << recorder.aborted->message;
    // The code alone would not show when the refusal came, since a broken download gives the same
    // one; no request at the store proves it came before.
    EXPECT_EQ(store.requestsTo("/updates/Orvelle-2.7.54.tar.gz").size(), 0u) << recorder.aborted->message;
    EXPECT_FALSE(recorder.willRelaunch);
    EXPECT_EQ(snapshot(applications), before);
}

// A negative number, 2 to the 40th, one byte over the maximum, 2 to the 64th (one more than 64
// bits can hold) and digits followed by letters. Reading them carelessly could wrap the first and
// fourth or accept the last as 12.
INSTANTIATE_TEST_SUITE_P(Lengths, UpdaterAnnouncedLengthTest,
                         ::testing::Values("-1", "1099511627776", "1048577", "18446744073709551616", "12ab"));

// One way to spoil a good offer and the error it must lead to. The name becomes part of the test's
// name, so it has to be unique and made of letters and digits only.
struct Refusal {
    const char *name;
    std::function<void(Offer &)> spoil;
    std::int64_t code; // the error the delegate hears
};

class UpdaterRefusalTest : public UpdaterInstallTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UpdaterRefusalTest, LeavesTheInstalledCopyUntouched)
{
    const auto before = snapshot(applications);
    Offer offer;
    GetParam().spoil(offer);
    run(offer);

    // A refusal arrives by one of two ways: an older version is reported as no update found, the
    // others as an abort. Both carry the domain and code checked below.
    const auto *error = recorder.aborted    ? &*recorder.aborted
                        : recorder.notFound ? &*recorder.notFound
                                            : nullptr;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, Platform::UpdaterError::domain);
    EXPECT_EQ(error->code, GetParam().code) << error->message;
    EXPECT_FALSE(recorder.willRelaunch);
    EXPECT_FALSE(relaunched);
    // Compares the whole applications folder, so a leftover download folder or a stray ".previous"
    // copy fails the case just as a changed bundle does.
    EXPECT_EQ(snapshot(applications), before);
    // Checked in each case, but decisive for the two redirects: the right error code alone would
    // not show that the hop was never made.
    EXPECT_FALSE(offLimits.wasReached());
}

using K = ArchiveEntry::Kind;

INSTANTIATE_TEST_SUITE_P(
    Updates, UpdaterRefusalTest,
    ::testing::Values(
        Refusal{"BadSignature",
                [](Offer &o) {
                    // A well-formed signature by the right key, but over one byte more than the
                    // archive has.
                    o.signature = [](const std::string &archive, const std::string &key) {
                        return *Platform::Ed25519::sign(archive + "x", key);
                    };
                },
                Code::SignatureError},
        Refusal{"ForeignSignature",
                [](Offer &o) {
                    // The reverse of the case above: the right bytes, signed with a key pair the
                    // installed copy does not know.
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
                    // Goes down one folder and up two, which ends one level above the folder being
                    // unpacked into. The archive is signed with this entry in it, so the signature
                    // holds and the refusal has to come from unpacking.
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
                    // Seen from Orvelle.app/Contents, the first ".." is Orvelle.app, the second
                    // the unpacking folder and the third lies outside it.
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
                    // Feed and bundle agree on 2.7.52, so nothing is wrong but the age: the
                    // installed copy is 2.7.53.
                    o.itemVersion = "2.7.52";
                    o.entries = bundleEntries("Orvelle", identifier, "2.7.52", "old");
                },
                Code::NoUpdate},
        Refusal{"PlainHttpFeedFromAnotherHost",
                [](Offer &o) { o.feedURL = "http://updates.example.com/appcast.xml"; }, Code::AppcastError},
        Refusal{"PlainHttpArchiveFromAnotherHost",
                [](Offer &o) { o.enclosureURL = "http://updates.example.com/Orvelle.tar.gz"; },
                Code::DownloadFailed},
        Refusal{"FeedRedirectedToPlainHttpElsewhere", [](Offer &o) { o.feedRedirectsAway = true; },
                Code::AppcastError},
        Refusal{"ArchiveRedirectedToPlainHttpElsewhere", [](Offer &o) { o.archiveRedirectsAway = true; },
                Code::DownloadFailed},
        // "s" is its own folder, so "t" climbs four levels although its text climbs none.
        Refusal{"LinkClimbingThroughALoopLink",
                [](Offer &o) {
                    o.entries.push_back({"Orvelle.app/Contents/s", K::Link, "."});
                    // As text, four names down and four up cancel out. On disk each "s" stays in
                    // Contents, so the four ".." lead to Orvelle.app, the unpacking folder and
                    // then two levels above it.
                    o.entries.push_back({"Orvelle.app/Contents/t", K::Link, "s/s/s/s/../../../.."});
                },
                Code::UnarchivingError},
        Refusal{"OversizedFeed", [](Offer &o) { o.feedPadding = 5 << 20; }, Code::AppcastError},
        Refusal{"OversizedArchiveWithoutLength",
                [](Offer &o) {
                    // 262144 bytes that do not shrink when packed, against a maximum of 65536. A
                    // run of equal bytes would compress to less than the maximum and the case
                    // would test nothing.
                    o.entries.push_back({"Orvelle.app/Contents/Resources.bin", K::File, noise(256 << 10)});
                    // With no length in the feed there is nothing to refuse beforehand, so the
                    // maximum has to take effect on the bytes that arrive.
                    o.announceLength = false;
                    o.unannouncedArchiveCap = 64 << 10;
                },
                Code::DownloadFailed},
        Refusal{"ExecutableMissing",
                [](Offer &o) { o.entries.pop_back(); }, Code::ValidationError},
        Refusal{"ExecutableNotRunnable",
                [](Offer &o) { o.entries.back().mode = 0644; }, Code::ValidationError}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

} // namespace
