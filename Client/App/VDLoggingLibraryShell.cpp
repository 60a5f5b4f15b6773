/*
 * Stands in for the library's window and store views by logging most requests instead of showing
 * anything. The box-shot animation and the minimising do nothing at all, and a review request is
 * the one call passed on, to the user manager.
 */
#include "Client/App/VDLoggingLibraryShell.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Server/VDUserManager.hpp"

void VDLoggingLibraryShell::showMeAlert(const std::string &title, const std::string &, const Game &game, bool)
{
    VDLog(VDLogLevelInfo, "No library view for the alert \"{}\" [{}]", title, game ? game->title() : "");
}

void VDLoggingLibraryShell::switchMainViewToWebWithURL(const std::optional<std::string> &url)
{
    // Without a URL the line reads "No main window to show the store".
    VDLog(VDLogLevelInfo, "No main window to show {}", url.value_or("the store"));
}

void VDLoggingLibraryShell::XAPIRequest(const std::string &action, const std::string &, const std::string &)
{
    VDLog(VDLogLevelInfo, "No store view for the client action {}", action);
}

void VDLoggingLibraryShell::loadProductPage(const std::string &productID)
{
    VDLog(VDLogLevelInfo, "No store view for the product page of {}", productID);
}

void VDLoggingLibraryShell::animateBoxshotWithName(const std::string &) {}

void VDLoggingLibraryShell::miniaturizeMainWindow() {}

void VDLoggingLibraryShell::showGameInspector()
{
    VDLog(VDLogLevelInfo, "No game inspector yet");
}

void VDLoggingLibraryShell::reviewForGame(const Game &game)
{
    // Does nothing without a user manager or a game; the product ID is read only after both are
    // tested.
    if (auto *users = VDUserManager::sharedManager(); users && game)
        users->reviewForGame(game->productID());
}
