#pragma once
// What My Games needs from the rest of the program, handed in by whoever hosts it (the
// main window; tests). Empty members answer as a missing service would: NO, nothing done.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Gtk {
class Widget;
}
namespace Platform {
class UserDefaults;
}
class VDGame;
class VDGameArrayController;

struct VDGameViewEnvironment {
    using Game = std::shared_ptr<VDGame>;

    VDGameArrayController *gameList = nullptr; // required

    // The library manager's actions: a status-table or Action-menu selector with a game
    // (nullptr for "onShowAddLocalWindow:"), the default action of a game, playing and buying.
    std::function<void(std::string_view selector, const Game &)> performAction;
    std::function<void(const Game &)> performDefaultAction;
    std::function<void(const Game &)> playGame;
    std::function<void(const Game &)> buyGame;
    // The signed-in user's review form for the game.
    std::function<void(const Game &)> reviewForGame;

    // Adds the application at the path as an Add Your Own game, titled so (empty: by its own
    // name), at that arranged index (negative: none); whether a game was added.
    std::function<bool(const std::string &path, const std::string &title, long index, bool reportErrors)>
        insertLocalGame;

    std::function<bool()> isSignedIn;
    std::function<bool()> isOnline;
    // The main window's view: 1 My Games, 3 downloads, 4 search results.
    std::function<int()> currentView;
    // Alt held as the menu opens; empty: the keyboard's state.
    std::function<bool()> isOptionHeld;
    // Shows a help text beside the widget; empty: a plain popover.
    std::function<void(Gtk::Widget &anchor, const std::string &text)> showHelp;
    // Closes the help popover that points inside the view: the rows it points at have moved.
    std::function<void(const Gtk::Widget &within)> closeHelp;
    // Runs the function once the library's launch load has every record in the list, at once
    // when it has: rows shown before would reorder as the rest arrive. The load's work after
    // its records (its repairs) waits while the hold handed over lives. Empty: at once.
    std::function<void(std::function<void(std::shared_ptr<void> hold)>)> afterLibraryRecords;

    Platform::UserDefaults *defaults = nullptr; // empty: the standard ones
};
