/*
 * Searches the widget tree depth-first, the root included, for a mapped image cell that holds this
 * very VDGame object (the pointers are compared) and already shows its picture.
 */
#include "tests/WindowDriver/ImageCellFinder.hpp"

#include "Client/LibraryViews/VDGameRowCells.hpp"

namespace OrvelleTest {

VDGameImageCell *shownImageCell(Gtk::Widget &root, const std::shared_ptr<VDGame> &game)
{
    if (auto *cell = dynamic_cast<VDGameImageCell *>(&root);
        cell && cell->game() == game && cell->get_mapped() && cell->art().showsPicture())
        return cell;
    for (auto *child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto *found = shownImageCell(*child, game))
            return found;
    return nullptr;
}

} // namespace OrvelleTest
