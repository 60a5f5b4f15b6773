#include "Client/MainWindow/VDTitlebarWindow.hpp"

VDTitlebarWindow::VDTitlebarWindow()
{
    set_icon_name("orvelle");
}

void VDTitlebarWindow::setTitlebarWithView(Gtk::Widget &view)
{
    titlebarView_ = &view;
    set_titlebar(view);
}

double VDTitlebarWindow::titlebarHeight() const
{
    if (!titlebarView_)
        return 0;
    const int height = titlebarView_->get_height();
    if (height > 0)
        return height;
    int minimum = 0, natural = 0, baseline = 0, naturalBaseline = 0;
    titlebarView_->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, naturalBaseline);
    return natural;
}
