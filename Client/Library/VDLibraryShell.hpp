#pragma once
// What the library manager asks of the main window, the library views and the application
// shell. Implemented by those once they exist; tests record the calls.

#include <memory>
#include <optional>
#include <string>

class VDGame;

class VDLibraryShell {
public:
    using Game = std::shared_ptr<VDGame>;
    virtual ~VDLibraryShell() = default;

    // The informational alert with "Show Me" (primary, with "Cancel") or "OK" and "Show Me";
    // "Show Me" filters My Games to the game.
    virtual void showMeAlert(const std::string &title, const std::string &message, const Game &game,
                             bool showMeIsPrimary) = 0;
    virtual void switchMainViewToWebWithURL(const std::optional<std::string> &url) = 0;
    // The store's client-action page in the store web view (only while online).
    virtual void XAPIRequest(const std::string &action, const std::string &callback, const std::string &parameter) = 0;
    // The store's apply-purchase page of the product in the store web view.
    virtual void loadProductPage(const std::string &productID) = 0;
    virtual void animateBoxshotWithName(const std::string &boxshot) = 0;
    virtual void miniaturizeMainWindow() = 0;
    // -1 none, 0 store, 1 My Games, 2 preferences, 3 downloads list, 4 search results.
    virtual int currentView() const = 0;
    virtual void showGameInspector() = 0;

    // Sheets and windows of the library views and the main window; a stand-in that does
    // not take part ignores them.
    virtual void showManualWindowForGame(const Game &) {}
    // The Add Your Own Game sheet, empty (nullptr) or prefilled from an account game.
    virtual void showAddLocalWindow(const Game & /*cloudGame*/) {}
    virtual void showRemovePanelForGame(const Game &) {}
    virtual void showLinkPanelForLocalGame(const Game &) {}
    virtual void highlightMyGames() {}
    // The store's review form for the game's product.
    virtual void reviewForGame(const Game &) {}
};
