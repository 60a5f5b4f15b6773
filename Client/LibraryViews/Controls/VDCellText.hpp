#pragma once
// One line of a table cell's text, drawn from a layout the widget keeps. A recycled row gets
// new text on every bind: this only reshapes the kept layout and redraws, never asks the
// table for a new size (its size follows the font, not the text), so scrolling and sorting
// do not measure the table's rows again. Ellipsized at the end when narrower than its text;
// styled by its CSS classes as a label would be. One sized to its text (something follows it
// on its line) asks for a new size when the text changes, as a label does.

#include <glibmm/property.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>
#include <string>

class VDCellText : public Gtk::Widget {
  public:
    VDCellText();

    void set_text(const Glib::ustring &text);
    void setSizedToText(bool sized);
    Glib::ustring get_text() const { return text_.get_value(); }
    // The text as a readable property ("text"), for whoever looks at widgets by name.
    Glib::PropertyProxy_ReadOnly<Glib::ustring> property_text() const { return text_.get_proxy(); }
    // The layout as laid out at the widget's width, as a label gives it.
    Glib::RefPtr<Pango::Layout> get_layout() const;

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int &minimum, int &natural,
                       int &minimum_baseline, int &natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;

  private:
    // The layout, refitted to the widget's font when that changed (a style or scale change).
    Pango::Layout &layout() const;

    Glib::Property<Glib::ustring> text_;
    std::string shown_; // text_'s bytes
    mutable Glib::RefPtr<Pango::Layout> layout_;
    mutable guint contextSerial_ = 0;
    mutable int lineHeight_ = 0;
    mutable int ellipsisWidth_ = 0;
    mutable int textWidth_ = -1; // unknown
    bool sizedToText_ = false;
};
