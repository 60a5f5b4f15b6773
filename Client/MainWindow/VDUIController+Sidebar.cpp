// The sidebar in the window's sidebar slot and the account toolbar at the title bar's end:
// made with the window, their choices turned into main view switches and store pages.

#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDWiredCategoryTree.hpp"
#include "Client/MainWindow/VDUIController.hpp"

void VDUIController::makeSidebarAndToolbar()
{
    VDSidebarController::Hooks hooks;
    hooks.switchMainView = [this](const VDMainViewSwitch &change) {
        if (change.viewNum == VDMainViewStore) {
            // The request carries the sidebar's position, so the page does not move it again.
            updateWebView(change.URL, change.sidebarCoordinates);
            return;
        }
        switchMainView(change.viewNum, change.URL.empty() ? std::nullopt : std::optional(change.URL),
                       change.tag);
    };
    sidebar_ = std::make_unique<VDSidebarController>(
        std::make_shared<VDCategoryTree>(VDWiredCategoryTreeConfiguration()), std::move(hooks));
    layout_.setSidebarView(sidebar_->rootWidget());
    sidebarFollowsPage = [this](const std::string &url, const std::optional<std::string> &coordinates) {
        if (sidebar_)
            sidebar_->updateWithURL(url, coordinates);
    };

    makeAccountToolbar();
}
