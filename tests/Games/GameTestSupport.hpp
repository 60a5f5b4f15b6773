/*
 * Gives each game test a complete set of services that it controls. GameEnvironment owns the
 * folder, archive manager, clock, notification center and fakes, and installs callbacks that read
 * its fields at each call, so a test changes an answer by setting a field. Calls going out are
 * recorded in lists under a mutex. ChangeRecorder watches one record and sorts its announcements
 * by kind.
 */
#pragma once
// Installs game services for one test: a Products folder of its own, a private archive
// manager, a manual clock, and recording fakes of the managers not built yet.

#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace OrvelleTest {

// Bookmarks as opaque path texts; a path listed in `moved` resolves stale to its new place,
// one in `broken` fails to resolve, one in `unbookmarkable` cannot be bookmarked.
class FakeBookmarks final : public VDFileBookmarks {
public:
    // Keyed by the path that was bookmarked, with the new place as value. It is looked up once, so
    // a chain of moves has to be entered as first path to last path.
    std::map<std::string, std::string> moved;
    std::vector<std::string> broken;
    std::vector<std::string> unbookmarkable;

    Platform::Result<Platform::Data> bookmarkForPath(const std::string &path) override
    {
        if (std::find(unbookmarkable.begin(), unbookmarkable.end(), path) != unbookmarkable.end())
            return Platform::Error{"FakeBookmarks", 1, "cannot bookmark", {}};
        // The bookmark is the bytes of the path, so a test can build or read one without calling
        // this method.
        return Platform::Data(path.begin(), path.end());
    }
    Platform::Result<VDBookmarkResolution> resolveBookmark(const Platform::Data &bookmark) override
    {
        const std::string path(bookmark.begin(), bookmark.end());
        // Tested before the moves, so a path listed in both fails to resolve.
        if (std::find(broken.begin(), broken.end(), path) != broken.end())
            return Platform::Error{"FakeBookmarks", 2, "cannot resolve", {}};
        if (auto it = moved.find(path); it != moved.end())
            return VDBookmarkResolution{it->second, true};
        return VDBookmarkResolution{path, false};
    }
};

// Keep it alive for as long as any game code runs, and have only one at a time: install() replaces
// the services for the whole process.
struct GameEnvironment {
    std::filesystem::path products = makeTemporaryFolder("products");
    std::unique_ptr<VDArchiveManager> archives = std::make_unique<VDArchiveManager>();
    Platform::ManualClock clock;
    Platform::NotificationCenter center;
    std::shared_ptr<FakeBookmarks> bookmarks = std::make_shared<FakeBookmarks>();

    // The switches are atomic because a service may be asked from a worker thread while the test
    // sets them.
    std::atomic<bool> online{true};
    std::atomic<bool> queueActive{true};
    std::atomic<bool> downloadQueued{false};
    std::atomic<bool> installQueued{false};
    // Empty means that nobody is signed in. Neither this nor ownFolders is locked, so set them
    // before work starts on another thread.
    std::optional<std::string> user;
    std::vector<std::filesystem::path> ownFolders;

    // Guards the four lists below, which callbacks may fill from other threads. A test that reads
    // them without the lock should first call waitForArchives().
    std::mutex mutex;
    std::vector<std::array<std::string, 3>> reports;
    std::vector<std::string> dlcParents;
    std::vector<std::string> delivered;
    std::vector<std::string> alerts;

    GameEnvironment() { install(); }
    ~GameEnvironment()
    {
        // The wait comes first because queued operations can still call the services, whose
        // callbacks hold a pointer to this object. Only then are the services replaced by an empty
        // set, before any member is destroyed.
        archives->queue().waitUntilAllOperationsAreFinished();
        VDGameServices::install({});
    }

    // Each callback captures this, so the object must stay at its address; its mutex already keeps
    // it from being copied or moved.
    void install()
    {
        VDGameServices services;
        services.productsDirectory = [this] { return products; };
        services.ownFolders = [this] { return ownFolders; };
        services.isNetworkOnline = [this] { return online.load(); };
        services.isDownloadQueueActive = [this] { return queueActive.load(); };
        services.downloadManagerHasQueuedGame = [this](const VDGame &) { return downloadQueued.load(); };
        services.installManagerHasQueuedGame = [this](const VDGame &) { return installQueued.load(); };
        services.signedInUserID = [this] { return user; };
        services.sendGameLoadFailureReport = [this](const std::array<std::string, 3> &p) {
            std::lock_guard lock(mutex);
            reports.push_back(p);
        };
        services.hackSetHasDLCForPID = [this](const std::string &pid) {
            std::lock_guard lock(mutex);
            dlcParents.push_back(pid);
        };
        services.deliverNotification = [this](const std::string &text, const std::shared_ptr<VDGame> &,
                                              const std::string &) {
            std::lock_guard lock(mutex);
            delivered.push_back(text);
        };
        services.showCriticalModal = [this](const std::string &title, const std::string &) {
            std::lock_guard lock(mutex);
            alerts.push_back(title);
        };
        services.bookmarks = bookmarks;
        // The archive manager, clock and center are handed over as plain pointers and stay owned
        // here, whereas the bookmarks are shared.
        services.archiveManager = archives.get();
        services.clock = &clock;
        services.notificationCenter = &center;
        VDGameServices::install(std::move(services));
    }

    void waitForArchives() { archives->queue().waitUntilAllOperationsAreFinished(); }
};

// Counts the announcements of one record per key.
struct ChangeRecorder {
    std::mutex mutex;
    std::vector<std::string> changed;
    std::vector<std::string> invalidated;

    explicit ChangeRecorder(VDGame &game)
    {
        // Holds a pointer to the recorder, so the recorder must still exist whenever the game
        // announces something. The lock is needed because a status may be set on another thread.
        game.addObserver("", [this](const std::string &key, Platform::PropertyChange change) {
            std::lock_guard lock(mutex);
            (change == Platform::PropertyChange::Changed ? changed : invalidated).push_back(key);
        });
    }
    // Looks at changed keys only; search the invalidated list directly for keys that depend on
    // others.
    std::size_t count(const std::string &key)
    {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count(changed.begin(), changed.end(), key));
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        changed.clear();
        invalidated.clear();
    }
};

} // namespace OrvelleTest
