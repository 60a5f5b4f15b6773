// The helper's hand-off files.

#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"

// Fills in the callbacks through which the inbox asks about the main window's state and acts on
// it. Each callback looks things up when it is called, not here, so a folder, library or endpoint
// that changes later is seen. Those that capture this need the controller to outlive the delegate.
VDHelperInbox::Delegate VDUIController::inboxDelegate()
{
    VDHelperInbox::Delegate delegate;
    delegate.folder = []() -> std::optional<std::filesystem::path> {
        if (auto folder = VDConfigurationManager::sharedManager().notificationsDirectory())
            return std::filesystem::path(*folder);
        return std::nullopt;
    };
    delegate.isOnline = [] { return VDNetworkOnline.load(); };
    // False while there is no library manager, so the inbox gets a plain "not yet".
    delegate.isLibraryLoaded = [this] { return gameManager() && gameManager()->isLoadGameDataComplete(); };
    delegate.triggerDownload = [this](const std::string &productID) {
        if (auto *library = gameManager())
            library->triggerDownloadWithProductID(productID);
    };
    delegate.showDownloads = [this] {
        // A hook set by the shell takes the whole job; otherwise the view is switched directly.
        if (shell_.showDownloads)
            shell_.showDownloads();
        else
            switchMainView(VDMainViewDownloads, std::nullopt, std::nullopt);
    };
    delegate.openStorePage = [this](const std::string &url) {
        switchMainViewToWebWithURL(url);
        window_.present();
    };
    delegate.storeBase = [] { return VDEndpoints::current()->storeBase; };
    return delegate;
}

bool VDUIController::processExternalNotificationFiles(bool showDownloads)
{
    return inbox_.processExternalNotificationFiles(showDownloads);
}
