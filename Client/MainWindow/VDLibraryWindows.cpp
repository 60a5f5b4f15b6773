#include "Client/MainWindow/VDLibraryWindows.hpp"

#include "Client/LibraryViews/Inspector/VDGameInspectorWindowController.hpp"
#include "Client/LibraryViews/Sheets/VDAddLocalSheet.hpp"
#include "Client/LibraryViews/Sheets/VDLinkSheet.hpp"
#include "Client/LibraryViews/Sheets/VDRemoveSheet.hpp"
#include "Platform/Storage/UserDefaults.hpp"

VDLibraryWindows::VDLibraryWindows(Parts parts)
    : parts_(std::move(parts)), library_(*parts_.manager, *parts_.list)
{
}

VDLibraryWindows::~VDLibraryWindows() = default;

void VDLibraryWindows::showAddLocalWindow(const Game &cloudGame)
{
    if (!addLocal_)
        addLocal_ = std::make_unique<VDAddLocalSheet>(parts_.mainWindow, library_, parts_.appChooser);
    addLocal_->show(cloudGame);
}

void VDLibraryWindows::showLinkPanelForLocalGame(const Game &localGame)
{
    if (!link_)
        link_ = std::make_unique<VDLinkSheet>(parts_.mainWindow, library_, parts_.alerts, [] {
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
            std::make_unique<VDRemoveSheet>(parts_.mainWindow, library_, *parts_.installs, parts_.alerts);
    remove_->showRemovePanelForGame(game);
}

void VDLibraryWindows::showGameInspector()
{
    if (!parts_.gameController)
        return;
    if (!inspector_)
        inspector_ = std::make_unique<VDGameInspectorWindowController>(*parts_.gameController);
    inspector_->showWindow();
}
