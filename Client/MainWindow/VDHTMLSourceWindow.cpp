#include "Client/MainWindow/VDHTMLSourceWindow.hpp"

#include "Client/LibraryViews/Controls/VDStyleSheet.hpp"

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

void VDHTMLSourceWindow::showSource(const std::string &title, const std::string &source)
{
    set_title(title.empty() ? std::string("HTML Source") : title);
    view_.get_buffer()->set_text(source);
    present();
}

std::string VDHTMLSourceWindow::text() const
{
    return const_cast<Gtk::TextView &>(view_).get_buffer()->get_text().raw();
}
