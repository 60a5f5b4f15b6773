#pragma once
// Widgets of a real window under Xvfb: finding them, pressing them with real pointer
// events through the X server, and saving what a person should look at.

#include <filesystem>
#include <functional>
#include <gtkmm.h>
#include <string>
#include <vector>

namespace LibraryViewsTest {

// Every widget under root (root included) that is a T and passes the test.
template <typename T> std::vector<T *> findAll(Gtk::Widget &root, const std::function<bool(T &)> &test = {})
{
    std::vector<T *> found;
    std::function<void(Gtk::Widget &)> walk = [&](Gtk::Widget &widget) {
        if (auto *match = dynamic_cast<T *>(&widget); match && (!test || test(*match)))
            found.push_back(match);
        for (Gtk::Widget *child = widget.get_first_child(); child; child = child->get_next_sibling())
            walk(*child);
    };
    walk(root);
    return found;
}

// Moves the pointer to the widget's centre and clicks (clicks = 2 for a double click) through
// the X server; false when that failed.
bool clickWidget(Gtk::Window &window, Gtk::Widget &widget, int clicks = 1);
bool haveXdotool();

// The window, and the popover drawn where it sits, into <test output>/<name>.png.
std::filesystem::path saveWindow(Gtk::Window &window, const std::string &name,
                                 Gtk::Popover *popover = nullptr);

} // namespace LibraryViewsTest
