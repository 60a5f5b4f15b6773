#pragma once
// The Action pop-up a person would click for a game: the one on the game's row of the My
// Games table (or its grid tile), once it is on screen.

#include <memory>

namespace Gtk {
class Widget;
}
class VDActionMenuButton;
class VDGame;

namespace OrvelleTest {

// Waits for the game's Action pop-up under `root` to be shown; nullptr when it never is.
VDActionMenuButton *actionMenuOfGame(Gtk::Widget &root, const std::shared_ptr<VDGame> &game);

} // namespace OrvelleTest
