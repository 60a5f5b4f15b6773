#include "Client/MainWindow/VDHTMLSourceWindow.hpp"

#include "Client/LibraryViews/Controls/VDStyleSheet.hpp"
#include "Platform/UI/X11Desktop.hpp"

VDHTMLSourceWindow::VDHTMLSourceWindow()
{
    // Monospace at 9 points, plain text: markup is read, not styled.
    VDAddStyleSheetOnce("textview.html-source { font-family: monospace; font-size: 9pt; }");
    set_title("HTML Source");
    set_default_size(720, 560);
    set_hide_on_close(true);
    view_.add_css_class("html-source");
    view_.set_monospace(true);
    view_.set_wrap_mode(Gtk::WrapMode::NONE);
    view_.set_accepts_tab(true);
    scroller_.set_child(view_);
    set_child(scroller_);
}

void VDHTMLSourceWindow::showSource(const std::string &title, const std::string &source, Gtk::Window &over)
{
    set_title(title.empty() ? std::string("HTML Source") : title);
    view_.get_buffer()->set_text(source);
    // GTK cannot place a window: transient for the main window, a window manager opens it over
    // that window; it is centred there before it maps for one that does not (or for none).
    if (!get_visible()) {
        set_transient_for(over);
        if (over.get_visible()) {
            Gtk::Widget::realize();
            int width = 0, height = 0;
            get_default_size(width, height);
            const int scale = get_scale_factor();
            Platform::X11Desktop::centreOn(*this, over, std::make_pair(width * scale, height * scale));
        }
    }
    present();
}

std::string VDHTMLSourceWindow::text() const
{
    return const_cast<Gtk::TextView &>(view_).get_buffer()->get_text().raw();
}
