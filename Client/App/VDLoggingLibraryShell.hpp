#pragma once
// The library manager's requests to the main window and the library views, logged only:
// those views are not built yet, and the manager must run without them meanwhile.

#include "Client/Library/VDLibraryShell.hpp"

class VDLoggingLibraryShell final : public VDLibraryShell {
public:
    void showMeAlert(const std::string &title, const std::string &message, const Game &game,
                     bool showMeIsPrimary) override;
    void switchMainViewToWebWithURL(const std::optional<std::string> &url) override;
    void XAPIRequest(const std::string &action, const std::string &callback, const std::string &parameter) override;
    void loadProductPage(const std::string &productID) override;
    void animateBoxshotWithName(const std::string &boxshot) override;
    void miniaturizeMainWindow() override;
    // No view is shown.
    int currentView() const override { return -1; }
    void showGameInspector() override;
    // The shared user manager opens the store's review window.
    void reviewForGame(const Game &game) override;
};
