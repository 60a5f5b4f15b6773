// The main view switch (the part the launch needs: the stack's page, currentView and
// currentTag) and the members the library manager calls on its shell.

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/MainWindow/VDLibraryWindows.hpp"
#include "Client/MainWindow/VDUIController.hpp"

void VDUIController::switchMainView(int view, const std::optional<std::string> &url,
                                    const std::optional<std::string> &tag)
{
    switch (view) {
    case VDMainViewStore:
        if (url)
            updateWebView(*url, std::nullopt);
        else
            switchToWebView();
        return;
    case VDMainViewMyGames:
    case VDMainViewDownloads:
    case VDMainViewSearchResults:
        layout_.mainViewContainer.set_visible_child(VDMainWindowLayout::myGamesPageName);
        currentView_ = view;
        if (view == VDMainViewMyGames)
            currentTag_ = tag;
        // Back and Forward belong to the store's pages.
        layout_.webViewBack.set_sensitive(false);
        layout_.webViewForward.set_sensitive(false);
        if (auto *library = gameManager(); library && view == VDMainViewMyGames)
            library->populateGameControllerWithTag(tag.value_or("all"));
        return;
    default:
        currentView_ = view;
        return;
    }
}

void VDUIController::switchMainViewToFilteredWithTag(const std::optional<std::string> &tag)
{
    switchMainView(VDMainViewMyGames, std::nullopt, tag);
}

void VDUIController::switchMainViewToWebWithURL(const std::optional<std::string> &url)
{
    switchMainView(VDMainViewStore, url, std::nullopt);
}

void VDUIController::showMeAlert(const std::string &title, const std::string &message, const Game &game,
                                 bool showMeIsPrimary)
{
    const std::string productID = game ? game->productID() : std::string();
    const std::string first = showMeIsPrimary ? "Show Me" : "OK";
    const std::string second = showMeIsPrimary ? "Cancel" : "Show Me";
    Extensions::showWithTitle(title, message, first, second, {}, {}, nullptr,
                              Extensions::VDAlertStyleInformational, &window_,
                              [this, productID, showMeIsPrimary](std::int64_t answer) {
                                  const bool showMe = showMeIsPrimary ? answer == 1000 : answer == 1001;
                                  if (!showMe || productID.empty())
                                      return;
                                  switchMainViewToFilteredWithTag(std::nullopt);
                                  if (auto *library = gameManager())
                                      library->productID(productID);
                              });
}

void VDUIController::animateBoxshotWithName(const std::string &) {}

void VDUIController::miniaturizeMainWindow()
{
    window_.minimize();
}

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

void VDUIController::highlightMyGames()
{
    switchMainViewToFilteredWithTag(currentTag_);
}
