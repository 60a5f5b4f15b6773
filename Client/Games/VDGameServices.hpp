#pragma once
// The questions game records ask of subsystems built elsewhere (library, download and
// install managers, the configuration manager, the signed-in user, alerts and the message
// catalogue, the XML-RPC client). Installed once at start-up; every member may be left
// empty, and then answers NO, nil or 0, as a manager that does not exist yet would.

#include "Client/Games/VDFileBookmarks.hpp"
#include "Platform/Core/Clock.hpp"
#include "Platform/Core/NotificationCenter.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VDArchiveManager;
class VDGame;
class VDKeptGamePictures;
namespace Platform {
class ImageDownloader;
}

struct VDGameServices {
    // Library manager: a new GUID no record of the game list carries. Empty: a random UUID.
    std::function<std::string()> generateGUID;
    // Library manager: user notification for the record when the boolean default prefKey is on.
    std::function<void(const std::string &text, const std::shared_ptr<VDGame> &game, const std::string &prefKey)>
        deliverNotification;
    // Game list controller: the record of that product id gets hasDLC.
    std::function<void(const std::string &parentPID)> hackSetHasDLCForPID;

    // Configuration manager: the Products folder (created on demand).
    std::function<std::filesystem::path()> productsDirectory;
    // Configuration manager: the program's own folders (install folder, data folder), the
    // only places a server reply may name as a record's application, folder or disk image.
    std::function<std::vector<std::filesystem::path>()> ownFolders;

    // XML-RPC client's online state.
    std::function<bool()> isNetworkOnline;
    // Download manager: the queue is not suspended; the record is carried by a queued download.
    std::function<bool()> isDownloadQueueActive;
    std::function<bool(const VDGame &)> downloadManagerHasQueuedGame;
    // Install manager: the record is carried by a queued install from a disk image.
    std::function<bool(const VDGame &)> installManagerHasQueuedGame;

    // Signed-in user's id; nullopt when nobody is signed in.
    std::function<std::optional<std::string>()> signedInUserID;

    // Sends the load-failure report (user id, product, failure text); fire and forget.
    std::function<void(const std::array<std::string, 3> &parameters)> sendGameLoadFailureReport;

    // Message catalogue: the text of the key in the table ("" = the default table).
    // Empty: the key itself.
    std::function<std::string(const std::string &table, const std::string &key)> localizedString;
    // Alert facility: a critical modal alert with the single OK button and no completion.
    std::function<void(const std::string &title, const std::string &message)> showCriticalModal;

    std::shared_ptr<VDFileBookmarks> bookmarks;

    // Scale factor of the screen, 2 for a double-resolution one. Empty: the monitor's, or
    // 1 without a display.
    std::function<int()> screenScale;

    // Empty: the shared ones.
    VDArchiveManager *archiveManager = nullptr;
    Platform::Clock *clock = nullptr;
    Platform::NotificationCenter *notificationCenter = nullptr;
    Platform::ImageDownloader *imageDownloader = nullptr;
    VDKeptGamePictures *keptPictures = nullptr;

    // The installed services (a default set until install is called).
    static std::shared_ptr<const VDGameServices> current();
    static void install(VDGameServices services);

    // Conveniences that apply the "empty answers no" rule.
    std::string newGUID() const;
    std::string localized(const std::string &table, const std::string &key) const;
    std::optional<std::string> userID() const;
    bool online() const { return isNetworkOnline && isNetworkOnline(); }
    VDArchiveManager &archives() const;
    Platform::ImageDownloader &images() const;
    VDKeptGamePictures &pictures() const;
    // Whether double-resolution art is wanted.
    bool hasRetinaScreen() const;
    Platform::Clock &timeSource() const { return clock ? *clock : Platform::Clock::system(); }
    Platform::NotificationCenter &center() const
    {
        return notificationCenter ? *notificationCenter : Platform::NotificationCenter::defaultCenter();
    }
};
