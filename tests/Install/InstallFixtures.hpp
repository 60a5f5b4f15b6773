/*
 * Gives the installation tests in-memory partners for the install code and declares the helpers
 * that build files on disk. TestGame holds a game's fields for a test to set and inspect,
 * RecordingAlerts and RecordingGameManager note what they are told, and TestFolders places the
 * install folder under a test's root. A test starts a job, waits until a recorder has an entry and
 * then compares the record. The recorders take no lock, so they are to be read on the thread that
 * fills them or after it has ended.
 */
#pragma once
// Game records, alert sinks, folders and fixture images for the installation tests.

#include "Client/Install/VDInstallAlertSink.hpp"
#include "Client/Install/VDInstallFolders.hpp"
#include "Client/Install/VDInstallGame.hpp"
#include "Client/Install/VDInstallGameManager.hpp"
#include "Client/Install/VDOperationDelegate.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace InstallTest {

namespace fs = std::filesystem;

// A game record with plain fields.
class TestGame final : public VDInstallGame {
public:
    // Mutable so that the const getters can lock it. It guards the fields made with FIELD; the
    // other accessors, and tests that touch a member directly, go without it.
    mutable std::mutex mutex;
    // The trailing underscore keeps a member apart from the accessor of the same name.
    std::string title_ = "Test Game", productID_ = "1", searchBundleID_, bundleID_, steamID_, boxshot_, localGameIcon_;
    std::vector<std::string> tags{"all", "purchase"};
    std::string appType = "A";
    bool multipleBinary = false;
    std::vector<Platform::Dictionary> multiApps;
    std::string status_, appPath_, folderPath_, downloadPath_, installDir_, mountPoint_, progressText;
    // Empty until a size is set, and empty again when the setter is given nullopt, which keeps
    // "unknown" apart from zero bytes.
    std::optional<std::uint64_t> allocatedSize;
    double progress = 0;
    bool progressBarVisible = false;
    std::string version, updateVersion;
    std::string versionText, updateVersionText;
    bool reinstallFromCloud = false, reinstallFromDMG = false, launched = false;

// Makes a getter and a setter that share the lock. The getter returns a copy, so the caller holds
// no reference into the record once the lock is released.
#define FIELD(type, getter, setter, member)                                                                            \
    type getter() const override                                                                                       \
    {                                                                                                                  \
        std::lock_guard lock(mutex);                                                                                   \
        return member;                                                                                                 \
    }                                                                                                                  \
    void setter(const type &value) override                                                                            \
    {                                                                                                                  \
        std::lock_guard lock(mutex);                                                                                   \
        member = value;                                                                                                \
    }
    std::string title() const override { return title_; }
    std::string productID() const override { return productID_; }
    // Matches a whole tag exactly; by default a game answers to "all" and "purchase".
    bool isTaggedWith(const std::string &tag) const override
    {
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    }
    std::string searchBundleID() const override { return searchBundleID_; }
    FIELD(std::string, bundleID, setBundleID, bundleID_)
    std::string steamID() const override { return steamID_; }
    std::string boxshot() const override { return boxshot_; }
    std::string localGameIcon() const override { return localGameIcon_; }
    // A single letter means the installer is still to be run and the doubled letter that it has
    // been: "I" against "II", "J" against "JJ". Type "A" is neither.
    bool isSelfInstaller() const override { return appType == "I" || appType == "J"; }
    bool isSelfInstalledGame() const override { return appType == "II" || appType == "JJ"; }
    // Appends the type to itself, so "I" becomes "II". After that isSelfInstaller is false, and a
    // second call changes nothing.
    void changeSelfInstallerAppType() override
    {
        if (isSelfInstaller())
            appType += appType;
    }
    // Cuts the doubled letter back to one, "JJ" to "J", and leaves other types as they are.
    void revertSelfInstallerAppType() override
    {
        if (isSelfInstalledGame())
            appType.resize(1);
    }
    bool isMultipleBinary() const override { return multipleBinary; }
    std::vector<Platform::Dictionary> multipleBinaryEntries() const override { return multiApps; }
    void setMultipleBinaryEntries(std::vector<Platform::Dictionary> array) override { multiApps = std::move(array); }
    // In these locked fields the accessor and the member may differ in name: appURL reads and
    // writes appPath_, which tests set directly.
    FIELD(std::string, status, setStatus, status_)
    FIELD(std::string, appURL, setAppURL, appPath_)
    FIELD(std::string, folderPath, setFolderPath, folderPath_)
    FIELD(std::string, downloadPath, setDownloadPath, downloadPath_)
    std::string installDir() const override { return installDir_; }
    FIELD(std::string, mountPoint, setMountPoint, mountPoint_)
    void setAllocatedSizeOnDisk(std::optional<std::uint64_t> bytes) override { allocatedSize = bytes; }
    // Unlike the fields above, the progress setters take no lock, so a test reads these members
    // once the job has ended.
    void setProgressText(const std::string &text) override { progressText = text; }
    void setProgressFraction(double fraction) override { progress = fraction; }
    void setProgressBarVisible(bool visible) override { progressBarVisible = visible; }
    // Holds text despite its name, as does updateVersionInt.
    std::string versionInt() const override { return version; }
    void setVersionInt(const std::string &value) override { version = value; }
    std::string versionString() const override { return versionText; }
    void setVersionString(const std::string &value) override { versionText = value; }
    std::string updateVersionInt() const override { return updateVersion; }
    void setUpdateVersionInt(const std::string &value) override { updateVersion = value; }
    std::string updateVersionString() const override { return updateVersionText; }
    void setUpdateVersionString(const std::string &value) override { updateVersionText = value; }
    bool needsReinstallFromCloud() const override { return reinstallFromCloud; }
    void setNeedsReinstallFromCloud(bool value) override { reinstallFromCloud = value; }
    bool needsReinstallFromDMG() const override { return reinstallFromDMG; }
    void setNeedsReinstallFromDMG(bool value) override { reinstallFromDMG = value; }
    void setLaunched(bool value) override { launched = value; }
#undef FIELD
};

// Records every alert and answers with a fixed button.
class RecordingAlerts final : public VDInstallAlertSink {
public:
    std::vector<VDInstallAlert> alerts;
    std::vector<Platform::Error> errors;
    // The button number passed to each handler. For an alert with an error behind it, the tests
    // expect this answer to lead to showWithError.
    int answer = 1001;
    // The alert is stored before the handler runs, and the handler runs inside this call, so an
    // error it shows can already be recorded when show returns. An alert without a handler is just
    // stored.
    void show(const VDInstallAlert &alert, std::function<void(int)> handler) override
    {
        alerts.push_back(alert);
        if (handler)
            handler(answer);
    }
    void showWithError(const Platform::Error &error) override { errors.push_back(error); }
};

// Records the library manager's callbacks.
class RecordingGameManager final : public VDInstallGameManager {
public:
    // Holds callback names in the order they came, without the game, so a test can compare the
    // whole sequence and clear it between runs.
    std::vector<std::string> calls;
    // Filled by a test; gamesWithMountPoint returns it unfiltered, even with games that have no
    // mount point.
    std::vector<Game> games;
    void installComplete(const Game &) override { calls.push_back("installComplete"); }
    void removeDMGComplete(const Game &) override { calls.push_back("removeDMGComplete"); }
    void removeFilesComplete(const Game &) override { calls.push_back("removeFilesComplete"); }
    void installGame(const Game &) override { calls.push_back("installGame"); }
    void playGame(const Game &) override { calls.push_back("playGame"); }
    std::vector<Game> gamesWithMountPoint() override { return games; }
};

// Install folders inside the temporary home.
class TestFolders final : public VDInstallFolders {
public:
    explicit TestFolders(fs::path root) : root_(std::move(root)) {}
    // Names the folder without creating it. The tests find the games below it, in Orvelle/Games.
    std::string installFolder() override { return (root_ / "Orvelle").string(); }

private:
    fs::path root_;
};

// The default mode is not executable; makeBundle passes 0755 for a program.
void writeFile(const fs::path &path, const std::string &text, fs::perms perms = fs::perms(0644));
// An empty minimum system leaves that key out of the list altogether.
std::string infoPlist(const std::string &executable, const std::string &identifier,
                      const std::string &minimumSystem = {});
// An application bundle whose executable is the given script.
fs::path makeBundle(const fs::path &folder, const std::string &name, const std::string &identifier,
                    const std::string &script = "#!/bin/sh\nexit 0\n");
// An ISO 9660 (Rock Ridge) image of the folder, named like a disk image.
fs::path makeImage(const fs::path &source, const std::string &fileName = "Game.dmg");

// Sets or clears a file's immutable flag (which no one may delete or change); false where
// the file system or the privileges do not allow it.
bool setImmutable(const fs::path &file, bool immutable);

// Every entry below root, sorted: path, kind, and a file's text or a link's target.
std::vector<std::string> treeOf(const fs::path &root);

} // namespace InstallTest
