// The global progress panel under the sidebar, and the launcher icon it feeds.

#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Shell/DockIcon.hpp"
#include "Platform/Storage/UserDefaults.hpp"

// Builds the controller of the progress panel from a set of callbacks and appends its view to the
// sidebar's slot. The callbacks look the download manager up at each call instead of holding it,
// and without one they report no downloads, 0.0 and an empty text.
void VDUIController::setUpGlobalProgress()
{
    VDGlobalProgressController::Environment environment;
    environment.activeDownloadsCount = [] {
        auto downloads = Downloads::VDDownloadManager::sharedManager();
        return downloads ? downloads->activeDownloadsCount() : std::size_t(0);
    };
    environment.globalPercentComplete = [] {
        auto downloads = Downloads::VDDownloadManager::sharedManager();
        return downloads ? downloads->globalPercentComplete() : 0.0;
    };
    environment.globalDescription = [] {
        auto downloads = Downloads::VDDownloadManager::sharedManager();
        return downloads ? downloads->globalDescription() : std::string();
    };
    environment.dockDownloadProgress = [] {
        return Platform::UserDefaults::standardUserDefaults().boolForKey("DockDownloadProgress");
    };
    // Both values are set before the one updateIcon call, so the icon is refreshed with a count
    // and a progress that belong together.
    environment.showOnDock = [](std::int32_t downloads, float progress) {
        auto &dock = DockIcon::sharedDockIcon();
        dock.setDownloads(downloads);
        dock.setProgress(progress);
        dock.updateIcon();
    };
    // The shell's own handler goes first; without it the main view switches to the downloads.
    environment.showDownloads = [this] {
        if (shell_.showDownloads)
            shell_.showDownloads();
        else
            switchMainView(VDMainViewDownloads, std::nullopt, std::nullopt);
    };
    globalProgressController_ = std::make_unique<VDGlobalProgressController>(std::move(environment));
    layout_.globalProgressSlot.append(globalProgressController_->view());
}
