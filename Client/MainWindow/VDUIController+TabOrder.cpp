// Tab in the main window goes round its three places as on the desktop it was designed for:
// the search field, the sidebar (its chosen row) and My Games' list (the chosen game's row,
// else the first); Shift+Tab goes the other way. Buttons beside them (the account toolbar,
// the custom category buttons, the gear, a row's own buttons) are for the pointer and take no
// stop. Elsewhere (a store page, the preferences) Tab works as GTK has it.

#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/VDGameCollectionViewItem.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/MainWindow/VDMainViewRules.hpp"
#include "Client/MainWindow/VDUIController.hpp"

#include <gtkmm/eventcontrollerkey.h>

namespace {

enum class Place { Search, Sidebar, Games, Other };

// The list's row (a grid's tile, a table's row) that holds `widget`: a child of the list, or
// of the table's own list of rows.
Gtk::Widget *focusableRowOf(Gtk::Widget *widget, const Gtk::Widget &list)
{
    for (; widget && widget != &list; widget = widget->get_parent()) {
        auto *parent = widget->get_parent();
        if (widget->get_focusable() && parent && (parent == &list || parent->get_parent() == &list))
            return widget;
    }
    return nullptr;
}

// The row (or tile) of the list showing the game, once it is on screen.
Gtk::Widget *rowShowing(Gtk::Widget &list, Gtk::Widget &widget, const std::shared_ptr<VDGame> &game)
{
    const auto *cell = dynamic_cast<VDGameCell *>(&widget);
    const auto *tile = dynamic_cast<VDGameCollectionViewItem *>(&widget);
    if (((cell && cell->game() == game) || (tile && tile->game() == game)) && widget.get_mapped())
        return focusableRowOf(&widget, list);
    for (auto *child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto *row = rowShowing(list, *child, game))
            return row;
    return nullptr;
}

} // namespace

void VDUIController::connectTabOrder()
{
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            const bool tab = keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab || keyval == GDK_KEY_ISO_Left_Tab;
            const auto modifiers = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                                            Gdk::ModifierType::SUPER_MASK);
            if (!tab || modifiers != Gdk::ModifierType{})
                return false;
            const bool backwards = keyval == GDK_KEY_ISO_Left_Tab ||
                                   (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            if (!tabFromPlace(backwards))
                return false;
            // As GTK's own Tab does: the keyboard's place shows from now on.
            window_.set_focus_visible(true);
            return true;
        },
        false);
    window_.add_controller(keys);
}

bool VDUIController::tabFromPlace(bool backwards)
{
    auto *focus = window_.get_focus();
    auto *games = gameViewController_.get();
    const bool gamesShown = games && VDIsLibrarySearchView(currentView_);
    Gtk::Widget *list = !games ? nullptr
                        : games->isShowingGrid() ? static_cast<Gtk::Widget *>(&games->collectionView())
                                                 : &games->tableView();
    const auto inside = [focus](Gtk::Widget &area) { return focus && (focus == &area || focus->is_ancestor(area)); };
    Place place = Place::Other;
    if (inside(layout_.searchTextField))
        place = Place::Search;
    else if (sidebar_ && inside(sidebar_->rootWidget()))
        place = Place::Sidebar;
    else if (gamesShown && list && inside(*list))
        place = Place::Games;
    if (place == Place::Other)
        return false;

    // The places in turn from this one, skipping those that cannot take the keyboard now.
    static constexpr Place loop[] = {Place::Search, Place::Sidebar, Place::Games};
    std::size_t at = place == Place::Search ? 0 : place == Place::Sidebar ? 1 : 2;
    for (int step = 0; step < 2; ++step) {
        at = (at + (backwards ? 2 : 1)) % 3;
        switch (loop[at]) {
        case Place::Search:
            if (focusSearchField())
                return true;
            break;
        case Place::Sidebar:
            if (focusSidebarRow())
                return true;
            break;
        case Place::Games:
            if (gamesShown && list && focusGameRow(*list))
                return true;
            // Away from My Games the page after the sidebar is GTK's to find.
            if (!gamesShown)
                return false;
            break;
        case Place::Other:
            break;
        }
    }
    return false;
}

bool VDUIController::focusSidebarRow()
{
    return sidebar_ && sidebar_->focusChosenRow();
}

bool VDUIController::focusGameRow(Gtk::Widget &list)
{
    auto *games = VDGameArrayController::sharedController();
    if (!games || games->arrangedObjects().empty())
        return false;
    auto game = games->firstSelectedObject();
    if (!game)
        game = games->arrangedObjects().front();
    if (auto *row = rowShowing(list, list, game))
        return row->grab_focus();
    return list.grab_focus();
}
