// The sidebar in the window's sidebar slot and the account toolbar at the title bar's end:
// made with the window, their choices turned into main view switches and store pages.

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDWiredCategoryTree.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDWishlistSaleCheck.hpp"
#include "Client/Shell/DockIcon.hpp"
#include "Platform/Storage/UserDefaults.hpp"

void VDUIController::makeSidebarAndToolbar()
{
    VDSidebarController::Hooks hooks;
    // The store's request carries the sidebar's position, so the page does not move it again;
    // the category's name is what an empty category and the Action menu speak of.
    hooks.switchMainView = [this](const VDMainViewSwitch &change) {
        switchMainView(change.viewNum, change.URL.empty() ? std::nullopt : std::optional(change.URL),
                       change.tag, change.categoryName, change.sidebarCoordinates);
    };
    hooks.arrangedGameCount = [] {
        auto *list = VDGameArrayController::sharedController();
        return list ? list->arrangedObjects().size() : std::size_t(0);
    };
    hooks.tagArrangedGames = [](const std::string &tag, const std::set<std::size_t> &rows) {
        if (auto *list = VDGameArrayController::sharedController())
            list->addTag(tag, rows);
    };
    hooks.showDockBadge = [](const std::optional<std::string> &label) {
        auto &dock = DockIcon::sharedDockIcon();
        dock.setBadgeLabel(label);
        dock.updateIcon();
    };
    hooks.dockDownloadProgress = [] {
        return Platform::UserDefaults::standardUserDefaults().boolForKey("DockDownloadProgress");
    };
    sidebar_ = std::make_unique<VDSidebarController>(
        std::make_shared<VDCategoryTree>(VDWiredCategoryTreeConfiguration()), std::move(hooks));
    layout_.setSidebarView(sidebar_->rootWidget());
    sidebar_->flyBoxshotsOver(window_);
    sidebarFollowsPage = [this](const std::string &url, const std::optional<std::string> &coordinates) {
        if (sidebar_)
            sidebar_->updateWithURL(url, coordinates);
        noteSidebarSpot();
    };

    makeAccountToolbar();
}
