// Where the keyboard goes in the sidebar: to the chosen row, also when the rows change under it,
// or back to a row it was on.

#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"

#include <gtkmm/root.h>

VDSidebarRow *VDSidebarController::chosenRowWidget() const
{
    const auto parent = tree_->selectedParentIndex();
    if (!parent || *parent >= tree_->parents().size())
        return nullptr;
    const auto child = static_cast<std::size_t>(tree_->parents()[*parent]->selectedChildIndex);
    auto *row = rowWidget(*parent, child);
    return row ? row : rowWidget(*parent, std::nullopt);
}

bool VDSidebarController::focusRow(VDSidebarRow *row)
{
    // The list's own row around the widget is what takes the keyboard.
    for (Gtk::Widget *widget = row; widget && widget != &list_; widget = widget->get_parent())
        if (widget->get_focusable())
            return widget->grab_focus();
    return false;
}

bool VDSidebarController::focusChosenRow()
{
    return focusRow(chosenRowWidget());
}

namespace {

const Gtk::Widget *keyboardFocus(const Gtk::Widget &widget)
{
    const auto *root = widget.get_root();
    return root ? root->get_focus() : nullptr;
}

} // namespace

bool VDSidebarController::keyboardWithinList()
{
    const auto *focus = keyboardFocus(list_);
    return focus && (focus == &list_ || focus->is_ancestor(list_));
}

bool VDSidebarController::keyboardOnListOrNowhere()
{
    // A row taken out of the list may keep the keyboard, off screen, until GTK moves it on.
    const auto *focus = keyboardFocus(list_);
    return !focus || !focus->get_root() || !focus->get_mapped() || keyboardWithinList();
}

std::optional<VDSidebarRowPlace> VDSidebarController::keyboardRow()
{
    const auto *focus = keyboardFocus(list_);
    if (!focus || !keyboardWithinList())
        return std::nullopt;
    // The widget's own row has the keyboard, or the widget, or a field inside it; the list
    // itself holding it names no row.
    for (const auto &[item, bound] : bound_)
        if (focus == bound.widget || focus == bound.widget->get_parent() || focus->is_ancestor(*bound.widget))
            return VDSidebarRowPlace{bound.entry->parent, bound.entry->row};
    return std::nullopt;
}

void VDSidebarController::keepKeyboardOnChosenRow()
{
    focusWhenShown(std::nullopt);
}

void VDSidebarController::returnKeyboardTo(const VDSidebarRowPlace &place)
{
    focusWhenShown(place);
}

void VDSidebarController::focusWhenShown(std::optional<VDSidebarRowPlace> place)
{
    if (!list_.get_mapped() || !keyboardOnListOrNowhere())
        return;
    pendingFocus_ = true;
    pendingFocusPlace_ = place;
    focusPendingRow();
}

void VDSidebarController::focusPendingRow()
{
    pendingFocusMap_.disconnect();
    if (!pendingFocus_)
        return;
    const auto &place = pendingFocusPlace_;
    const auto &parents = tree_->parents();
    // A section's own row is always shown, a row of the chosen section once it unfolds; one
    // the list no longer shows there leaves the keyboard to the chosen row.
    const bool named = place && place->parent < parents.size() &&
                       (!place->row || (tree_->selectedParentIndex() == place->parent &&
                                        *place->row < parents[place->parent]->children.size()));
    auto *row = named ? rowWidget(place->parent, place->row) : chosenRowWidget();
    if (!rowOnScreen(row, pendingFocusMap_, [this] { focusPendingRow(); }))
        return;
    pendingFocus_ = false;
    pendingFocusPlace_.reset();
    if (keyboardOnListOrNowhere())
        focusRow(row);
}
