#pragma once
// The decisions of removing a game from My Games, apart from the sheet's widgets: a local
// game is confirmed in the Remove sheet (with its Trash box), any other game by an alert.
// The game is checked again when the answer comes: it may have been started or taken out
// of the library while the question waited.

#include "Client/Library/VDLibraryAlerts.hpp"
#include "Client/Library/VDLibraryInstalls.hpp"
#include "Client/LibraryViews/Sheets/VDSheetLibrary.hpp"

#include <functional>

class VDRemoveFlow {
  public:
    using Game = VDSheetLibrary::Game;
    // Shows the Remove sheet for a local game; `answer` gets the return code (1000 Remove)
    // and the Trash box's state.
    using LocalSheet =
        std::function<void(const Game &game, std::function<void(int returnCode, bool moveToTrash)> answer)>;

    VDRemoveFlow(VDSheetLibrary &library, VDLibraryInstalls &installs, VDLibraryAlertSink alerts,
                 LocalSheet sheet);

    void showRemovePanelForGame(const Game &game);

    static constexpr const char *suppressionKey = "RemindRemoveItem";

  private:
    // Still in the library and not running (else the running alert shows).
    bool canRemove(const Game &game);
    void removeLocalGame(const Game &game, bool moveToTrash);
    void removeStoreGame(const Game &game);

    VDSheetLibrary &library_;
    VDLibraryInstalls &installs_;
    VDLibraryAlertSink alerts_;
    LocalSheet sheet_;
};
