#include "Client/LibraryViews/Controls/VDCellText.hpp"

#include <algorithm>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

VDCellText::VDCellText() : Glib::ObjectBase("VDCellText"), text_(*this, "text", "")
{
    set_name("VDCellText");
}

void VDCellText::set_text(const Glib::ustring &text)
{
    // Byte for byte: a rebound row compares its text at every scroll step (a collating
    // comparison costs more than the rest of the bind), and a title that changed only in its
    // Unicode form is still a new text.
    if (text.raw() == shown_)
        return;
    shown_ = text.raw();
    text_.set_value(text);
    if (layout_)
        layout_->set_text(text);
    textWidth_ = -1;
    if (sizedToText_)
        queue_resize();
    else
        queue_draw();
}

void VDCellText::setSizedToText(bool sized)
{
    if (sized == sizedToText_)
        return;
    sizedToText_ = sized;
    queue_resize();
}

Pango::Layout &VDCellText::layout() const
{
    auto *self = const_cast<VDCellText *>(this);
    if (!layout_) {
        layout_ = self->create_pango_layout(text_.get_value());
        layout_->set_ellipsize(Pango::EllipsizeMode::END);
        contextSerial_ = 0;
    }
    // The widget's context follows its CSS font; layouts made from it must be told.
    const guint serial = pango_context_get_serial(layout_->get_context()->gobj());
    if (serial != contextSerial_) {
        layout_->context_changed();
        contextSerial_ = pango_context_get_serial(layout_->get_context()->gobj());
        auto measure = Pango::Layout::create(layout_->get_context());
        measure->set_text("\u2026");
        int height = 0;
        measure->get_pixel_size(ellipsisWidth_, height);
        lineHeight_ = height;
        textWidth_ = -1;
    }
    return *layout_;
}

void VDCellText::measure_vfunc(Gtk::Orientation orientation, int, int &minimum, int &natural,
                               int &minimum_baseline, int &natural_baseline) const
{
    Pango::Layout &text = layout();
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = natural = lineHeight_;
    } else {
        minimum = natural = ellipsisWidth_;
        if (sizedToText_) {
            if (textWidth_ < 0) {
                const int width = text.get_width();
                text.set_width(-1);
                int height = 0;
                text.get_pixel_size(textWidth_, height);
                text.set_width(width);
            }
            natural = std::max(minimum, textWidth_);
        }
    }
    minimum_baseline = natural_baseline = -1;
}

Glib::RefPtr<Pango::Layout> VDCellText::get_layout() const
{
    Pango::Layout &text = layout();
    if (get_width() > 0)
        text.set_width(get_width() * PANGO_SCALE);
    return layout_;
}

void VDCellText::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    if (text_.get_value().empty())
        return;
    Pango::Layout &text = layout();
    const int width = get_width();
    if (text.get_width() != width * PANGO_SCALE)
        text.set_width(width * PANGO_SCALE);
    int textWidth = 0, textHeight = 0;
    text.get_pixel_size(textWidth, textHeight);
    // Left aligned in the reading direction, centred vertically, as the labels beside it.
    const double x = get_direction() == Gtk::TextDirection::RTL ? double(width - textWidth) : 0.0;
    const double y = double(get_height() - textHeight) / 2;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_snapshot_render_layout(snapshot->gobj(), get_style_context()->gobj(), x, y, text.gobj());
    G_GNUC_END_IGNORE_DEPRECATIONS
}
