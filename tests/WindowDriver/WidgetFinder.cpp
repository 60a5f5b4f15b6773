/*
 * Searches a widget tree depth first for a button whose label matches exactly, case included.
 */
#include "tests/WindowDriver/WidgetFinder.hpp"

#include <gtkmm/button.h>

namespace OrvelleTest {

Gtk::Button *buttonLabelled(Gtk::Widget &root, const std::string &label)
{
    if (auto *button = dynamic_cast<Gtk::Button *>(&root); button && button->get_label().raw() == label)
        return button;
    // Children go in order, so the earliest match wins.
    for (auto *child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto *found = buttonLabelled(*child, label))
            return found;
    return nullptr;
}

} // namespace OrvelleTest
