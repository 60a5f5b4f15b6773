// Where the keyboard goes in the sidebar: to the chosen row, also when the rows change under it.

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

bool VDSidebarController::focusChosenRow()
{
    // The list's own row around the widget is what takes the keyboard.
    for (Gtk::Widget *widget = chosenRowWidget(); widget && widget != &list_; widget = widget->get_parent())
        if (widget->get_focusable())
            return widget->grab_focus();
    return false;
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

void VDSidebarController::keepKeyboardOnChosenRow()
{
    if (!list_.get_mapped() || !keyboardOnListOrNowhere())
        return;
    pendingFocus_ = true;
    focusPendingChosenRow();
}

void VDSidebarController::focusPendingChosenRow()
{
    pendingFocusMap_.disconnect();
    if (!pendingFocus_)
        return;
    if (!rowOnScreen(chosenRowWidget(), pendingFocusMap_, [this] { focusPendingChosenRow(); }))
        return;
    pendingFocus_ = false;
    if (keyboardOnListOrNowhere())
        focusChosenRow();
}
