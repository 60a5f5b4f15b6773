// The main view switch and the members the library manager calls on its shell.

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/MainWindow/VDLibraryWindows.hpp"
#include "Client/MainWindow/VDMainViewRules.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Shell/VDHelpController.hpp"
#include "Client/Shell/VDPreferencesController.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/UserDefaults.hpp"

namespace {

// Switches what the main window shows and keeps the menu, the search field and the sidebar's noted
// spot in step with it. The shorter calls all lead to the five-argument switchMainView, which
// first settles the page being left, then shows the new one, then refreshes the controls from
// currentView_. My Games, Downloads and the search results share one page of the stack, so
// currentView_ and the list's filter are what tell them apart. The remaining members pass the
// library's requests on to the sidebar or to separate windows.
constexpr const char *preferencesPageName = "preferences";
constexpr const char *emptyPageName = "none";

} // namespace

void VDUIController::switchMainView(int view, const std::optional<std::string> &url,
                                    const std::optional<std::string> &tag)
{
    switchMainView(view, url, tag, std::nullopt, std::nullopt);
}

void VDUIController::switchMainView(int view, const std::optional<std::string> &url,
                                    const std::optional<std::string> &tag,
                                    const std::optional<std::string> &categoryName,
                                    const std::optional<std::string> &sidebarCoordinates)
{
    const auto tagText = [](const std::optional<std::string> &text) { return text.value_or("none"); };
    // Logs real changes only. Going from My Games "all" to My Games "all" is silent, while "all"
    // to another tag is logged; a missing tag is compared and printed as "none".
    if (view != currentView_ || (view == VDMainViewMyGames && currentView_ == VDMainViewMyGames &&
                                 currentTag_.value_or("none") != tagText(tag)))
        VDLog(VDLogLevelInfo, "switchMainView current = {} ({})  new = {} ({})", currentView_,
              tagText(currentTag_), view, tagText(tag));
    // Preferences are written out when the person leaves their page, and help popovers opened
    // there must not stay over the next view.
    if (currentView_ == VDMainViewPreferences && view != VDMainViewPreferences) {
        Platform::UserDefaults::standardUserDefaults().synchronize();
        VDHelpController::sharedController().closeAllPopovers();
    }
    if (view != VDMainViewStore) {
        releaseLaunchWork();
        // Gone on to another view: a page that waited for the store's return is not wanted now.
        pageForStoresReturn_.reset();
    }
    // Has to come before the switch below, while currentView_ still names the view being left.
    notePageLeft(view, url);
    auto *library = gameManager();
    // Turns false only when updateWebView reports that the page was not shown.
    bool shown = true;
    switch (view) {
    case VDMainViewNone:
        // The blank page is made on first use and then found by name, since a stack needs its page
        // names to be unique.
        if (!layout_.mainViewContainer.get_child_by_name(emptyPageName))
            layout_.mainViewContainer.add(*Gtk::make_managed<Gtk::Box>(), emptyPageName);
        layout_.mainViewContainer.set_visible_child(emptyPageName);
        currentView_ = VDMainViewNone;
        break;
    case VDMainViewStore:
        // currentView_ is not set in this case, because a page asked for while offline may not be
        // shown at all.
        if (url)
            shown = updateWebView(*url, sidebarCoordinates);
        else
            switchToWebView();
        break;
    case VDMainViewMyGames:
        // The list is filtered before its page becomes visible, so the previous filter's games do
        // not flash up. An empty or missing tag leaves the filter alone.
        if (library && tag && !tag->empty())
            library->populateGameControllerWithTag(*tag, categoryName);
        layout_.mainViewContainer.set_visible_child(VDMainWindowLayout::myGamesPageName);
        currentView_ = view;
        if (tag && !tag->empty())
            startRefreshesForTag(*tag);
        // Written only for My Games: the other views leave the last tag in place.
        currentTag_ = tag;
        break;
    case VDMainViewPreferences:
        showPreferencesView();
        break;
    case VDMainViewDownloads:
        // The library puts the downloads into the shared list first; the page made visible next is
        // the same one My Games uses.
        if (library)
            library->downloads();
        layout_.mainViewContainer.set_visible_child(VDMainWindowLayout::myGamesPageName);
        currentView_ = view;
        break;
    case VDMainViewSearchResults:
        layout_.mainViewContainer.set_visible_child(VDMainWindowLayout::myGamesPageName);
        currentView_ = view;
        break;
    default:
        break;
    }
    // A page that waits for the store's return leaves the view as it was, its search too.
    if (sidebarCoordinates && shown)
        clearSearchTextField();
    // Back and Forward belong to the store's pages.
    if (view != VDMainViewStore) {
        layout_.webViewBack.set_sensitive(false);
        layout_.webViewForward.set_sensitive(false);
    }
    // The view shown: a store page asked for offline leaves the view as it was until it comes.
    applySearchFieldLook(currentView_);
    validateMenuItem();
    noteSidebarSpot();
}

void VDUIController::showPreferencesView()
{
    // Built on the first visit and then kept. A later visit finds the pane as it was left, which
    // is why it is scrolled back to the top each time.
    if (!preferencesPane_) {
        preferencesPane_ = std::make_unique<VDPreferencesController>();
        layout_.mainViewContainer.add(preferencesPane_->rootWidget(), preferencesPageName);
    }
    preferencesPane_->scrollToTop();
    layout_.mainViewContainer.set_visible_child(preferencesPageName);
    currentView_ = VDMainViewPreferences;
}

void VDUIController::startRefreshesForTag(const std::string &tag)
{
    auto *library = gameManager();
    if (!library)
        return;
    // The tag picks the refreshes, and a tag with none starts nothing. These are the calls that
    // wait for some time to have passed, so clicking back and forth between lists does not ask the
    // store each time.
    for (const auto refresh : VDRefreshesForTag(tag)) {
        switch (refresh) {
        case VDLibraryRefresh::Purchases:
            library->updateCloudsAfterTimeHasPassed();
            break;
        case VDLibraryRefresh::DemoPricing:
            library->updateDemoPricingAfterTimeHasPassed();
            break;
        case VDLibraryRefresh::Software:
            library->updateSoftwareAfterTimeHasPassed();
            break;
        case VDLibraryRefresh::CPUDisabled:
            library->updateCPUDisabledAfterTimeHasPassed();
            break;
        }
    }
}

void VDUIController::applySearchFieldLook(int view)
{
    auto *list = VDGameArrayController::sharedController();
    // Without a game list the gear menus count as off.
    const auto look = VDSearchFieldLookForView(view, list && list->gearMenusEnabled());
    switch (look.placeholder) {
    case VDSearchPlaceholder::Store:
        layout_.setSearchPlaceholder(Platform::localizedString("Search Store"));
        break;
    case VDSearchPlaceholder::MyGames:
        layout_.setSearchPlaceholder(Platform::localizedString("Search My Games"));
        break;
    case VDSearchPlaceholder::None:
        layout_.setSearchPlaceholder("");
        break;
    }
    // Only the box behind the field goes with the view: the field keeps its text and its clear
    // icon (the downloads list is searched too). The offline launch took the whole search away
    // (its field insensitive); it stays away.
    auto &field = layout_.searchTextField;
    if (look.backgroundShown)
        field.remove_css_class("orvelle-search-bare");
    else
        field.add_css_class("orvelle-search-bare");
    layout_.searchBackground.set_visible(field.get_sensitive());
}

void VDUIController::switchMainViewToFilteredWithTag(const std::optional<std::string> &tag)
{
    switchMainView(VDMainViewMyGames, std::nullopt, tag);
}

void VDUIController::switchMainViewToWebWithURL(const std::optional<std::string> &url)
{
    switchMainView(VDMainViewStore, url, std::nullopt);
}

void VDUIController::animateBoxshotWithName(const std::string &boxshot)
{
    VDSidebarController::animateBoxshotWithName(boxshot);
}

void VDUIController::miniaturizeMainWindow()
{
    window_.minimize();
}

// The library windows may not have been made yet; this method and the three panel methods below
// then do nothing.
void VDUIController::showGameInspector()
{
    if (libraryWindows_)
        libraryWindows_->showGameInspector();
}

void VDUIController::showAddLocalWindow(const Game &cloudGame)
{
    if (libraryWindows_)
        libraryWindows_->showAddLocalWindow(cloudGame);
}

void VDUIController::showRemovePanelForGame(const Game &game)
{
    if (libraryWindows_)
        libraryWindows_->showRemovePanelForGame(game);
}

void VDUIController::showLinkPanelForLocalGame(const Game &localGame)
{
    if (libraryWindows_)
        libraryWindows_->showLinkPanelForLocalGame(localGame);
}

// Finds a view's row within the sidebar's My Games group. Downloads is matched by its view number
// alone; other views need an equal tag as well, so a row without a tag, or a call without one,
// finds nothing there. The first match wins, and no sidebar, no group or no match gives nullopt.
std::optional<std::size_t> VDUIController::myGamesRowFor(int view, const std::optional<std::string> &tag) const
{
    if (!sidebar_ || !sidebar_->tree().catParentMyGames)
        return std::nullopt;
    const auto &rows = sidebar_->tree().catParentMyGames->children;
    // Starts at 1, so the group's first child is never the answer. The result still counts from
    // the start of children: a match in third place returns 2.
    for (std::size_t row = 1; row < rows.size(); ++row)
        if (rows[row]->viewNum == view && (view == VDMainViewDownloads || (rows[row]->tag && rows[row]->tag == tag)))
            return row;
    return std::nullopt;
}

void VDUIController::highlightMyGames()
{
    // Only the sidebar's row: the caller has just set the filter the list shows.
    if (sidebar_)
        sidebar_->highlightMyGames();
    noteSidebarSpot();
}
