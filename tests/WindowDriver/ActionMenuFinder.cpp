/*
 * Looks for one game's Action button by walking the widget tree depth first, and repeats the walk
 * while the main loop runs, since the button may be built or laid out late.
 */
#include "tests/WindowDriver/ActionMenuFinder.hpp"

#include "Client/LibraryViews/VDActionMenuButton.hpp"
#include "tests/support/MainLoop.hpp"

namespace OrvelleTest {

namespace {

VDActionMenuButton *shownActionMenuUnder(GtkWidget *widget, const std::shared_ptr<VDGame> &game)
{
    if (GTK_IS_MENU_BUTTON(widget) && gtk_widget_get_mapped(widget)) {
        // The cast gives null for other menu buttons. Zero width means mapped but not yet laid
        // out, so not clickable.
        auto *button = dynamic_cast<VDActionMenuButton *>(Glib::wrap(widget));
        if (button && button->game() == game && button->get_width() > 0)
            return button;
    }
    for (GtkWidget *child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (auto *found = shownActionMenuUnder(child, game))
            return found;
    return nullptr;
}

} // namespace

VDActionMenuButton *actionMenuOfGame(Gtk::Widget &root, const std::shared_ptr<VDGame> &game)
{
    VDActionMenuButton *found = nullptr;
    runMainLoopUntil([&] { return (found = shownActionMenuUnder(root.gobj(), game)) != nullptr; });
    return found;
}

} // namespace OrvelleTest
