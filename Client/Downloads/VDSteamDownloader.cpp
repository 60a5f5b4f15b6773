/*
 * Starts a game through the Steam client. If the client is installed, a run address is opened;
 * otherwise the user is asked, the client archive is downloaded and unpacked, and the client is
 * launched with the game's ID. Control passes from launchOrDownloadSteam to the alert's answer, on
 * to the download callbacks, and from downloadEnd to the unpacker's completion. downloadFile_,
 * unpack_ and unzipping_ record which stage is running. The alert and unpack callbacks hold the
 * object weakly, so its owner must keep it alive until the work ends.
 */
#include "Client/Downloads/VDSteamDownloader.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Install/NSWorkspaceEx.hpp"
#include "Client/Install/VDArchiveUnpack.hpp"
#include "Client/Install/VDInstallAlertSink.hpp"
#include "Client/Install/VDInstallFolders.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/ExtendedAttributes.hpp"
#include "Platform/System/TreeRemoval.hpp"
#include "Platform/System/Workspace.hpp"

#include <filesystem>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

std::shared_ptr<VDSteamDownloader> VDSteamDownloader::create(Services services)
{
    // weak_from_this() only works on an object owned by a shared_ptr, so the constructor is
    // private and this is the way in. std::make_shared could not reach that constructor.
    return std::shared_ptr<VDSteamDownloader>(new VDSteamDownloader(std::move(services)));
}

VDSteamDownloader::~VDSteamDownloader()
{
    // The weak pointer in the unpack callback no longer locks at this point, so
    // unzipTaskTerminated will not run for this unpack.
    if (unpack_)
        unpack_->cancel(); // half an unpacked client is of no use
}

std::string VDSteamDownloader::runGameURL(const std::string &steamID)
{
    return "steam://run/" + (steamID.empty() ? std::string("0") : steamID);
}

// Called once to unpack and again to launch; both calls must give the same folder, or the launch
// looks for the client where it was not put.
std::string VDSteamDownloader::destinationFolder() const
{
    if (services_.applicationsFolder)
        return *services_.applicationsFolder;
    if (auto folder = VDDefaultApplicationsFolder(services_.user))
        return *folder;
    return Platform::StandardFolders::userApplicationsFolder().string();
}

void VDSteamDownloader::launchOrDownloadSteam(const std::shared_ptr<VDInstallGame> &game)
{
    if (NSWorkspaceEx::absolutePathForAppBundleWithIdentifier(steamBundleIdentifier, true)) {
        const auto url = runGameURL(game->steamID());
        VDLog(VDLogLevelInfo, "Launching Steam with URL {}", VDOutside(url));
        // Our own address: the desktop's handler for "steam" runs the game.
        Platform::Workspace::shared().openURL(url, false);
        // Calling an empty std::function throws, so the optional services are tested before use.
        if (services_.reportGameLaunch)
            services_.reportGameLaunch(game);
        return;
    }
    // Held weakly: if the game is gone when unpacking ends, the client is still launched, with ID
    // "0" and no launch report.
    game_ = game;
    downloadURLStr_ = services_.storeBase + "/dl/steam";
    downloadArchiveName_ = "Steam.cpgz";
    // Drops the size learned from an earlier download; this one stands until downloadBegin brings
    // a positive size.
    downloadBytesExpected_ = defaultBytesExpected;
    std::weak_ptr<VDSteamDownloader> weakSelf = weak_from_this();
    VDInstallAlertSink::current().show(
        {"The Steam application was not found.",
         "The software required to play this game could not be found on this computer. Do you want to download and install "
         "Steam now?",
         {"OK", "Cancel"}, VDInstallAlert::Informational, nullptr},
        [weakSelf](int answer) {
            if (const auto self = weakSelf.lock())
                self->downloadPanelAlertReturnCode(answer);
        });
}

void VDSteamDownloader::downloadPanelAlertReturnCode(int answer)
{
    // A second alert can be answered while an earlier download or unpack is still running; such an
    // answer does nothing.
    if (downloadFile_ || unzipping_ || answer != 1000 || !services_.makeDownload)
        return;
    VDLog(VDLogLevelInfo, "Beginning {} download...", fs::path(downloadArchiveName_).stem().string());
    // Clears this tree before the new download. A failure is only logged and the download goes on.
    const auto removal =
        Platform::TreeRemoval::remove(Platform::StandardFolders::dataHome() / "Steam/Steam.AppBundle/Steam");
    if (removal.error)
        VDLog(VDLogLevelError, "{}", std::error_code(removal.error, std::generic_category()).message());
    const auto folder = VDInstallFolders::current().gamesDownloadDirectory();
    if (!folder)
        return;
    // The download receives a weak pointer back to this object, so the shared_ptr kept here makes
    // no ownership cycle.
    downloadFile_ = services_.makeDownload(downloadURLStr_, *folder, "[Steam]", weak_from_this());
    if (!downloadFile_)
        return;
    downloadFile_->tryToConnectToFile();
    if (services_.sheet) {
        services_.sheet->begin("Please wait while the Steam installer is downloaded\u2026", "steam.icns");
        // No percentage is shown until downloadBegin switches the sheet over.
        services_.sheet->setIndeterminate(true);
        services_.sheet->setValue(0);
    }
}

void VDSteamDownloader::downloadBegin(std::int64_t bytesExpected)
{
    // A size of zero or less is ignored, so the divisor in downloadProgress stays positive.
    if (bytesExpected > 0)
        downloadBytesExpected_ = bytesExpected;
    if (services_.sheet)
        services_.sheet->setIndeterminate(false);
}

void VDSteamDownloader::downloadProgress(std::int64_t bytesReceived)
{
    // With the default size of 1875818, 937909 received bytes give 50.0.
    if (services_.sheet)
        services_.sheet->setValue(double(bytesReceived) * 100.0 / double(downloadBytesExpected_));
}

// Lets go of the download without calling kill() on it; isDownloading() is false afterwards.
void VDSteamDownloader::downloadKill() { downloadFile_.reset(); }

void VDSteamDownloader::downloadFailed(const Platform::Error &error)
{
    VDLog(VDLogLevelInfo, "Steam downloadFailed");
    // Passing false closes the sheet but leaves the download alone; it is killed below, after the
    // alert call.
    onActionSteamDownloadCancel(false);
    VDInstallAlertSink::current().showWithError(error);
    // Moving the pointer out empties the member before kill() runs, so isDownloading() is already
    // false then, while the local keeps the object alive for the call.
    if (const auto file = std::move(downloadFile_))
        file->kill();
}

void VDSteamDownloader::downloadEnd(const VDSteamJoinResult &result)
{
    VDLog(VDLogLevelInfo, "Steam downloadEnd");
    downloadFile_.reset();
    // Downloaded code is unpacked only when the whole file matched its checksum.
    if (!result.success || !result.checksumVerified || result.joinedFilePath.empty()) {
        if (!result.joinedFilePath.empty()) {
            // The error_code overload keeps a failed removal from throwing.
            std::error_code ignored;
            fs::remove(result.joinedFilePath, ignored);
        }
        onActionSteamDownloadCancel(false);
        showFailure("the download could not be written to disk");
        return;
    }
    VDLog(VDLogLevelInfo, "Beginning {} install...", downloadArchiveName_);
    const auto archive = result.joinedFilePath;
    // The quarantine mark comes off only after the checksum test above, and before the unpacker
    // reads the archive.
    Platform::ExtendedAttributes::removeRecursively(archive, Platform::ExtendedAttributes::quarantineName);
    const auto destination = destinationFolder();
    // downloadFile_ is already empty, so from here this flag is what holds off a second download.
    unzipping_ = true;
    std::weak_ptr<VDSteamDownloader> weakSelf = weak_from_this();
    // The path is captured by value because the completion handler needs it to delete the archive,
    // when result may be gone.
    unpack_ = VDArchiveUnpack::start(archive, destination,
                                     [weakSelf, archive](std::optional<Platform::Error> error) {
                                         if (const auto self = weakSelf.lock())
                                             self->unzipTaskTerminated(error, archive);
                                     });
}

void VDSteamDownloader::unzipTaskTerminated(std::optional<Platform::Error> error, const std::string &archivePath)
{
    unzipping_ = false;
    // Must come before onActionSteamDownloadCancel below, which would otherwise cancel this unpack
    // and delete what it wrote.
    unpack_.reset();
    std::string reason;
    if (error) {
        VDLog(VDLogLevelError, "{}", error->localizedDescription());
        reason = "the download could not be unzipped";
    } else {
        VDLog(VDLogLevelInfo, "Launching {}...", fs::path(downloadArchiveName_).stem().string());
        const auto game = game_.lock();
        const auto steamID = game && !game->steamID().empty() ? game->steamID() : std::string("0");
        // Expects the unpacked archive to have put Steam.app directly in the destination folder.
        const auto client = (fs::path(destinationFolder()) / "Steam.app").string();
        VDLog(VDLogLevelInfo, "Launching Steam with -appLaunch {}", VDOutside(steamID));
        NSWorkspaceEx::ovlLaunchApplicationAtURL(client, {"-appLaunch", steamID}, nullptr, nullptr);
        if (game && services_.reportGameLaunch)
            services_.reportGameLaunch(game);
    }
    // The archive goes after success and failure alike.
    std::error_code ignored;
    fs::remove(archivePath, ignored);
    onActionSteamDownloadCancel(false);
    if (!reason.empty())
        showFailure(reason);
}

// Serves both as the Cancel action and as the common clean-up of the failure and completion paths.
// An unpack held in unpack_ is cancelled whatever the argument; only a download needs fromSender
// to be killed.
void VDSteamDownloader::onActionSteamDownloadCancel(bool fromSender)
{
    if (fromSender)
        if (const auto file = std::move(downloadFile_))
            file->kill();
    if (const auto unpack = std::move(unpack_)) {
        unpack->cancel(); // stops it; what it wrote and the archive are deleted
        unzipping_ = false;
    }
    if (services_.sheet) {
        services_.sheet->end();
        services_.sheet->setIndeterminate(false);
        services_.sheet->setValue(0);
    }
}

void VDSteamDownloader::showFailure(const std::string &reason)
{
    VDInstallAlertSink::current().show({"A problem occurred while installing the Steam software.",
                                        reason + "\n\nPlease use a web browser and visit "
                                                 "https://store.steampowered.com/about/ to download the Steam software.",
                                        {}, VDInstallAlert::Warning, nullptr});
}
