// An update of a copy installed where its user cannot write: the updater runs as an
// unprivileged user, downloads and checks the update in her cache, and the real
// orvelle-replace puts it in place with root's rights. The test's stand-in for pkexec hands
// the command to the test (root), which, while the administrator would be typing her
// password, lets another process of the user change her cache as she likes, then runs the
// command as pkexec would: naming the user in PKEXEC_UID, in the private mount namespace
// where the fixed install folder is a test folder. Only the bytes root checked may land.

#include "Client/Foundation/VDVersionComparator.hpp"
#include "Client/Shell/VDPrivilegedSwap.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/Ed25519.hpp"
#include "Platform/System/Updater.hpp"
#include "Platform/System/UpdaterError.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/ReplacerNamespace.hpp"
#include "tools/standin-store/StandinUpdates.hpp"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace BundleFixtures;
using OrvelleTest::ReplacerNamespace;

namespace {

constexpr const char *identifier = "net.orvelle.client";
constexpr uid_t someUser = 65534;
// Set for the test's own run as the unprivileged user.
constexpr const char *feedVariable = "ORVELLE_TEST_USERS_UPDATE_FEED";
constexpr const char *bundleVariable = "ORVELLE_TEST_USERS_UPDATE_BUNDLE";
constexpr const char *pkexecVariable = "ORVELLE_TEST_USERS_UPDATE_PKEXEC";
constexpr const char *outcomeVariable = "ORVELLE_TEST_USERS_UPDATE_OUTCOME"; // "installed" or "refused"

struct Recorder : Platform::UpdaterDelegate, Platform::UpdaterUserDriver {
    std::string feed;
    std::optional<Platform::Error> failure;
    bool willRelaunch = false;
    bool ended() const { return failure || willRelaunch; }

    std::string feedURLString() override { return feed; }
    void didNotFindUpdate(const Platform::Error &error) override { failure = error; }
    void didAbortWithError(const Platform::Error &error) override { failure = error; }
    void willRelaunchApplication() override { willRelaunch = true; }
    void showUpdateFound(const Platform::AppcastItem &, std::function<void(bool)> reply) override { reply(true); }
    void showDownloadStarted(const Platform::AppcastItem &, std::function<void()>) override {}
    void showProgress(double, const std::string &) override {}
    void showInstalling() override {}
    void dismiss() override {}
};

// The user's side: the application's updater with the application's privileged swap.
void updateAsTheUser()
{
    ASSERT_NE(geteuid(), 0u);
    Recorder recorder;
    recorder.feed = std::getenv(feedVariable);
    const std::string pkexec = std::getenv(pkexecVariable);
    Platform::Updater::Configuration configuration;
    configuration.bundlePath = std::getenv(bundleVariable);
    ASSERT_NE(access(fs::path(configuration.bundlePath).parent_path().c_str(), W_OK), 0);
    configuration.compareVersions = [](std::string_view a, std::string_view b) {
        return VDVersionComparator::defaultComparator().compareVersion(a, b);
    };
    configuration.relaunch = [](const std::string &, const std::vector<std::string> &) {};
    configuration.privilegedSwap = [pkexec](const auto &update, const std::string &installed) {
        return VDPrivilegedSwap(Platform::Privileges(pkexec), update, installed,
                                ReplacerNamespace::replaceProgram().string());
    };
    auto updater = Platform::Updater::create(configuration, &recorder, &recorder);
    updater->start();
    updater->checkForUpdates();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return recorder.ended(); }));
    if (std::string(std::getenv(outcomeVariable)) == "refused") {
        ASSERT_TRUE(recorder.failure);
        EXPECT_EQ(recorder.failure->code, Platform::UpdaterError::InstallationError)
            << recorder.failure->message;
        EXPECT_FALSE(recorder.willRelaunch);
    } else {
        ASSERT_FALSE(recorder.failure) << recorder.failure->message;
        EXPECT_TRUE(recorder.willRelaunch);
    }
    // Made in the user's cache, and gone from there.
    const fs::path work = Platform::StandardFolders::cacheHome() / "orvelle" / "Updates";
    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_TRUE(fs::is_empty(work));
}

void makeUsers(const fs::path &path, fs::perms perms)
{
    fs::create_directories(path);
    EXPECT_EQ(chown(path.c_str(), someUser, someUser), 0) << path;
    fs::permissions(path, perms);
}

// The stand-in pkexec's other end: one command, with the id of the user who asked, run as
// root in the namespace once `meanwhile` (the time an administrator takes to answer) is over,
// its status answered. Stops when told if no command came.
class ElevationDoor {
  public:
    ElevationDoor(const fs::path &folder, const ReplacerNamespace &space, std::function<int()> meanwhile)
        : request_(folder / "request"), reply_(folder / "reply"), pkexec_(folder / "pkexec"),
          meanwhile_(std::move(meanwhile))
    {
        mkfifo(request_.c_str(), 0600);
        mkfifo(reply_.c_str(), 0600);
        chmod(request_.c_str(), 0622); // the user writes the command
        chmod(reply_.c_str(), 0644);   // and reads the answer
        std::ofstream(pkexec_) << "#!/bin/sh\nprintf '%s\\0' \"$(id -u)\" \"$@\" > '" << request_.string()
                               << "'\nread status < '" << reply_.string() << "'\nexit \"$status\"\n";
        chmod(pkexec_.c_str(), 0755);
        thread_ = std::thread([this, &space] { serve(space); });
    }
    ~ElevationDoor()
    {
        stop_ = true;
        thread_.join();
    }
    const fs::path &pkexec() const { return pkexec_; }
    // The test learns the command has run through the child process, which ThreadSanitizer
    // cannot follow: the results are handed over under a lock.
    std::vector<std::string> command() const
    {
        std::lock_guard lock(resultsMutex_);
        return command_;
    }
    std::string errors() const
    {
        std::lock_guard lock(resultsMutex_);
        return errors_;
    }
    int meanwhileStatus() const
    {
        std::lock_guard lock(resultsMutex_);
        return meanwhileStatus_;
    }

    void serve(const ReplacerNamespace &space)
    {
        const int in = open(request_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::string bytes;
        bool writerCame = false;
        while (!stop_) {
            pollfd wait{in, POLLIN, 0};
            if (poll(&wait, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(in, buffer, sizeof buffer);
            if (got > 0) {
                bytes.append(buffer, static_cast<std::size_t>(got));
                writerCame = true;
            } else if (got == 0 && writerCame) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        close(in);
        if (!writerCame)
            return;
        std::vector<std::string> words;
        for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            words.push_back(bytes.substr(start, end - start));
        const int meanwhileStatus = meanwhile_();
        int status = 1;
        std::string errors;
        const std::vector<std::string> command(words.begin() + std::min<std::size_t>(words.size(), 1),
                                               words.end());
        if (!command.empty() && command.front() == ReplacerNamespace::replaceProgram().string()) {
            std::vector<std::string> asPkexec{"env", "PKEXEC_UID=" + words.front()};
            asPkexec.insert(asPkexec.end(), command.begin(), command.end());
            status = space.run(asPkexec, &errors);
        }
        {
            std::lock_guard lock(resultsMutex_);
            command_ = command;
            errors_ = std::move(errors);
            meanwhileStatus_ = meanwhileStatus;
        }
        int out = -1;
        while (!stop_ && (out = open(reply_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (out >= 0) {
            const std::string answer = std::to_string(status) + "\n";
            [[maybe_unused]] const auto written = write(out, answer.data(), answer.size());
            close(out);
        }
    }

  private:
    fs::path request_, reply_, pkexec_;
    std::function<int()> meanwhile_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex resultsMutex_;
    std::vector<std::string> command_;
    std::string errors_;
    int meanwhileStatus_ = -1;
};

// What another process of the user does to her cache while the administrator is asked ($1:
// her temporary folder, where her cache lies; $2: an archive of hers); it fails when it
// found nothing to change.
struct CacheChange {
    const char *name;
    const char *script;
    bool installs;       // the update still lands
    const char *program; // the installed program's text after it
};

const CacheChange cacheChanges[] = {
    {"none", "true", true, "new"},
    // The checked bundle rewritten, and a program planted that the next update would run as root.
    {"the checked bundle rewritten",
     "found=; for app in \"$1\"/*/home/.cache/orvelle/Updates/.*/unpacked/*.app; do [ -d \"$app\" ] || "
     "continue; "
     "printf rewritten > \"$app/Contents/MacOS/orvelle\" && "
     "printf '#!/bin/sh\\nid\\n' > \"$app/Contents/MacOS/orvelle-replace\" && "
     "chmod 755 \"$app/Contents/MacOS/orvelle-replace\" && found=1; done; [ -n \"$found\" ]",
     true, "new"},
    // The signed archive swapped for one of hers.
    {"the archive replaced",
     "found=; for archive in \"$1\"/*/home/.cache/orvelle/Updates/.*/update.archive; do "
     "[ -f \"$archive\" ] || continue; cat \"$2\" > \"$archive\" && found=1; done; [ -n \"$found\" ]",
     false, "old"},
};

TEST(UpdaterPrivilegedInstall, OnlyTheBytesRootCheckedLandWhateverTheUserChangesMeanwhile)
{
    if (std::getenv(feedVariable)) {
        updateAsTheUser();
        return;
    }
    if (const auto reason = ReplacerNamespace::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const auto keys = *Platform::Ed25519::generateKeyPair();
    OrvelleStandin::StandinStore store;
    OrvelleStandin::StandinUpdates updates(store);
    ASSERT_TRUE(store.start());
    const std::string archive = tarGz(bundleEntries("Orvelle", identifier, "2.7.54", "new"));
    updates.setFile("Orvelle-2.7.54.tar.gz", archive);
    OrvelleStandin::StandinUpdateItem item;
    item.version = item.shortVersion = "2.7.54";
    item.fileName = "Orvelle-2.7.54.tar.gz";
    item.length = archive.size();
    item.edSignature = *Platform::Ed25519::sign(archive, keys.privateKeyBase64);
    updates.setItems({item});

    for (const CacheChange &change : cacheChanges) {
        SCOPED_TRACE(change.name);
        const ReplacerNamespace space;
        const fs::path installed = space.destinations().front();
        const fs::path folder = space.outside(installed.parent_path());
        auto entries = bundleEntries("Orvelle", identifier, "2.7.53", "old");
        entries[3].content = infoPlistText(identifier, "2.7.53", keys.publicKeyBase64);
        writeTree(folder, entries);

        // The user's own place under /tmp: her temporary files, her archive and the stand-in
        // pkexec.
        std::string pattern = "/tmp/orvelle-user-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        const fs::path place = pattern;
        const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
        makeUsers(place, readable);
        makeUsers(place / "tmp", fs::perms::owner_all);
        fs::create_directory(place / "door");
        fs::permissions(place / "door", readable);
        std::ofstream(place / "door/hers.tar.gz", std::ios::binary)
            << tarGz(bundleEntries("Orvelle", identifier, "2.7.54", "rewritten"));
        const std::string probe = "setpriv --reuid=65534 --regid=65534 --clear-groups test -x " +
                                  OrvelleTest::shellQuoted(self.string());
        if (std::system(probe.c_str()) != 0) {
            fs::remove_all(place);
            GTEST_SKIP() << "an unprivileged user cannot run " << self;
        }
        const auto meanwhile = [&] {
            std::string script = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " +
                                 OrvelleTest::shellQuoted(change.script) + " sh " +
                                 OrvelleTest::shellQuoted((place / "tmp").string()) + " " +
                                 OrvelleTest::shellQuoted((place / "door/hers.tar.gz").string());
            return std::system(script.c_str());
        };

        std::string output, errors;
        int status = 0, changed = -1;
        std::vector<std::string> command;
        std::string replaceErrors;
        {
            ElevationDoor door(place / "door", space, meanwhile);
            status = space.run(
                {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env",
                 "TMPDIR=" + (place / "tmp").string(), std::string(feedVariable) + "=" + updates.feedURL(),
                 std::string(bundleVariable) + "=" + installed.string(),
                 std::string(pkexecVariable) + "=" + door.pkexec().string(),
                 std::string(outcomeVariable) + "=" + (change.installs ? "installed" : "refused"),
                 self.string(), "--gtest_filter=UpdaterPrivilegedInstall.*"},
                &errors, &output);
            command = door.command();
            replaceErrors = door.errors();
            changed = door.meanwhileStatus();
        }
        fs::remove_all(place);
        ASSERT_EQ(status, 0) << output << errors << replaceErrors;
        EXPECT_EQ(changed, 0) << "the user's process found nothing to change";

        // The signed archive is what is handed over, with what it was announced as.
        EXPECT_EQ(command.size(), 7u);
        if (command.size() == 7u) {
            EXPECT_EQ(command[1], "swap");
            EXPECT_EQ(command[2], "2.7.54");
            EXPECT_EQ(command[3], item.edSignature);
            EXPECT_EQ(fs::path(command[5]).filename(), "update.archive");
            EXPECT_EQ(command[6], installed.string());
        }
        std::ifstream executable(folder / "Orvelle.app/Contents/MacOS/orvelle");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(executable), {}), change.program)
            << replaceErrors;
        EXPECT_FALSE(fs::exists(folder / "Orvelle.app/Contents/MacOS/orvelle-replace"));
        for (const auto &entry : fs::recursive_directory_iterator(folder / "Orvelle.app")) {
            struct stat info {};
            lstat(entry.path().c_str(), &info);
            EXPECT_EQ(info.st_uid, 0u) << entry.path();
        }
        EXPECT_EQ(fs::exists(folder / "Orvelle.app.previous/Contents/MacOS/orvelle"), change.installs);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
                  change.installs ? 2 : 1);
    }
    EXPECT_EQ(store.requestsTo("/updates/Orvelle-2.7.54.tar.gz").size(), std::size(cacheChanges));
}

} // namespace
