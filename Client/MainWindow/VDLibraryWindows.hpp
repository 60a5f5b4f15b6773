#pragma once
// The library's sheets and the game inspector as the main window shows them: Add Your Own
// Game, Link and Remove on the main window, the inspector in its own window. Each is made
// at its first use and kept for the life of the main window. Main thread only.

#include "Client/Library/VDLibraryAlerts.hpp"
#include "Client/LibraryViews/Sheets/VDGameManagerSheetLibrary.hpp"

#include <gtkmm/window.h>
#include <memory>

class VDAddLocalWindowController;
class VDAppChooser;
class VDArrayController;
class VDGameInspectorWindowController;
class VDLibraryInstalls;
class VDLinkWindowController;
class VDRemoveWindowController;

class VDLibraryWindows {
  public:
    using Game = VDSheetLibrary::Game;

    struct Parts {
        Gtk::Window *mainWindow = nullptr;
        VDGameManager *manager = nullptr;
        VDLibraryGameList *list = nullptr;
        // The list whose selection the inspector follows.
        VDArrayController *gameController = nullptr;
        VDLibraryInstalls *installs = nullptr;
        VDLibraryAlertSink alerts;
        VDAppChooser *appChooser = nullptr;
    };

    explicit VDLibraryWindows(Parts parts);
    ~VDLibraryWindows();
    VDLibraryWindows(const VDLibraryWindows &) = delete;
    VDLibraryWindows &operator=(const VDLibraryWindows &) = delete;

    void showAddLocalWindow(const Game &cloudGame);
    void showLinkPanelForLocalGame(const Game &localGame);
    void showRemovePanelForGame(const Game &game);
    void showGameInspector();

    // Made at first use; nullptr before.
    VDAddLocalWindowController *addLocalSheet() const { return addLocal_.get(); }
    VDLinkWindowController *linkSheet() const { return link_.get(); }
    VDRemoveWindowController *removeSheet() const { return remove_.get(); }
    VDGameInspectorWindowController *inspector() const { return inspector_.get(); }

  private:
    Parts parts_;
    VDGameManagerSheetLibrary library_;
    std::unique_ptr<VDAddLocalWindowController> addLocal_;
    std::unique_ptr<VDLinkWindowController> link_;
    std::unique_ptr<VDRemoveWindowController> remove_;
    std::unique_ptr<VDGameInspectorWindowController> inspector_;
};
