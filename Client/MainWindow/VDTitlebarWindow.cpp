/*
 * Puts a caller's widget in place as the window's title bar and reports its height, keeping a
 * plain pointer to it for the measuring.
 */
#include "Client/MainWindow/VDTitlebarWindow.hpp"

#include <gtkmm/box.h>
#include <gtkmm/headerbar.h>

VDTitlebarWindow::VDTitlebarWindow()
{
    set_icon_name("orvelle");
}

void VDTitlebarWindow::setTitlebarWithView(Gtk::Widget &view)
{
    titlebarView_ = &view;
    // The custom bar carries no window title: a header bar would show one in its middle.
    if (auto *header = dynamic_cast<Gtk::HeaderBar *>(&view); header && !header->get_title_widget())
        header->set_title_widget(*Gtk::make_managed<Gtk::Box>());
    set_titlebar(view);
}

double VDTitlebarWindow::titlebarHeight() const
{
    if (!titlebarView_)
        return 0;
    // The allocated height is 0 until the first layout, so the natural height stands in until
    // then; -1 measures it for no particular width.
    const int height = titlebarView_->get_height();
    if (height > 0)
        return height;
    int minimum = 0, natural = 0, baseline = 0, naturalBaseline = 0;
    titlebarView_->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, naturalBaseline);
    return natural;
}
