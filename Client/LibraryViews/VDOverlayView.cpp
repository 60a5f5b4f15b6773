/*
 * Sets up a column of picture and label once, hidden, then refills and reveals it on each show
 * call. The appearance is applied only at that call, so a change between light and dark needs
 * another one.
 */
#include "Client/LibraryViews/VDOverlayView.hpp"

#include "Client/LibraryViews/Controls/ResourceTextures.hpp"

VDOverlayView::VDOverlayView()
    : Glib::ObjectBase("VDOverlayView"), VDColoredView(Gtk::Orientation::VERTICAL, 16)
{
    set_can_target(false);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_size_request(420, -1);
    picture_.set_halign(Gtk::Align::CENTER);
    label_.set_wrap(true);
    label_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label_.set_justify(Gtk::Justification::CENTER);
    label_.set_max_width_chars(40);
    label_.add_css_class("vd-overlay-text");
    append(picture_);
    append(label_);
    set_visible(false);
}

void VDOverlayView::showOverlayImageNamed(const std::string &imageName,
                                          std::optional<Gdk::RGBA> backgroundColor,
                                          const std::string &dmImageName,
                                          std::optional<Gdk::RGBA> dmBackgroundColor, const std::string &text,
                                          bool dark)
{
    picture_.setImage(ResourceTextures::named(dark ? dmImageName : imageName));
    setBackgroundColor(dark ? dmBackgroundColor : backgroundColor);
    // Compared as raw bytes, so only identical text skips the new layout. Showing "Empty" twice
    // raises textLayouts_ by one, though picture and background are set both times.
    if (label_.get_text().raw() != text) {
        label_.set_text(text);
        ++textLayouts_;
    }
    set_visible(true);
}
