/*
 * Makes each library sheet and the inspector when first asked for, then passes every call on to
 * the kept controller. The controllers are built from parts_ and share library_, so what the
 * pointers in parts_ refer to must outlive this object.
 */
#include "Client/MainWindow/VDLibraryWindows.hpp"

#include "Client/LibraryViews/Inspector/VDGameInspectorWindowController.hpp"
#include "Client/LibraryViews/Sheets/VDAddLocalWindowController.hpp"
#include "Client/LibraryViews/Sheets/VDLinkWindowController.hpp"
#include "Client/LibraryViews/Sheets/VDRemoveWindowController.hpp"
#include "Platform/Storage/UserDefaults.hpp"

// manager and list must not be null, as both are dereferenced here. They are read from parts_,
// which is declared before library_ and so is already filled.
VDLibraryWindows::VDLibraryWindows(Parts parts)
    : parts_(std::move(parts)), library_(*parts_.manager, *parts_.list)
{
}

// Defined here because destroying the unique_ptr members needs the complete controller types,
// which the header only declares.
VDLibraryWindows::~VDLibraryWindows() = default;

void VDLibraryWindows::showAddLocalWindow(const Game &cloudGame)
{
    if (!addLocal_)
        addLocal_ = std::make_unique<VDAddLocalWindowController>(parts_.mainWindow, library_, parts_.appChooser);
    addLocal_->show(cloudGame);
}

void VDLibraryWindows::showLinkPanelForLocalGame(const Game &localGame)
{
    if (!link_)
        link_ = std::make_unique<VDLinkWindowController>(parts_.mainWindow, library_, parts_.alerts, [] {
            // The setting is read whenever the sheet calls this, so a row height changed after the
            // sheet was made still counts.
            return std::optional<double>(static_cast<double>(
                Platform::UserDefaults::standardUserDefaults().integerForKey("MyGamesRowHeight")));
        });
    link_->showLinkPanelForLocalGame(localGame);
}

void VDLibraryWindows::showRemovePanelForGame(const Game &game)
{
    if (!parts_.installs)
        return;
    if (!remove_)
        remove_ =
            std::make_unique<VDRemoveWindowController>(parts_.mainWindow, library_, *parts_.installs, parts_.alerts);
    remove_->showRemovePanelForGame(game);
}

void VDLibraryWindows::showGameInspector()
{
    if (!parts_.gameController)
        return;
    if (!inspector_) {
        inspector_ = std::make_unique<VDGameInspectorWindowController>(*parts_.gameController);
        // A window of the application gets its keyboard shortcuts (Close Window among them).
        if (parts_.mainWindow && parts_.mainWindow->get_application())
            inspector_->window().set_application(parts_.mainWindow->get_application());
    }
    inspector_->showWindow();
}
