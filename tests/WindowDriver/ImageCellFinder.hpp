#pragma once
// The picture a person sees on a game's row of the My Games table.

#include <memory>

namespace Gtk {
class Widget;
}
class VDGame;
class VDGameImageCell;

namespace OrvelleTest {

// The image cell of the game's row under `root` once it is on screen and shows a picture;
// nullptr before.
VDGameImageCell *shownImageCell(Gtk::Widget &root, const std::shared_ptr<VDGame> &game);

} // namespace OrvelleTest
