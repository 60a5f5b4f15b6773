#pragma once
// The widget of one sidebar row, parent or child (VDSBParentRowView, VDSBChildRowView, their
// text VDSBTextFieldCell, their cells VDSBParentCellView and VDSBChildCellView): icon or
// bullet, name, count badge (VDSBBadgedCellView); a divider
// shows only its image. A custom category's name is edited in place (an entry swapped in for
// the label) when the sidebar sees a double-click, since a plain click must choose the row.

#include "Client/LibraryViews/Sidebar/VDSidebarRowLook.hpp"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <string>

class VDSidebarRow : public Gtk::Box {
  public:
    VDSidebarRow();

    void show(const VDSidebarRowLook &look);
    // Asked with the new name when an edit is committed.
    std::function<void(const std::string &name)> renamed;
    // After any edit, committed or not.
    std::function<void()> editEnded;

    void beginRename();
    bool isEditable() const { return editable_; }
    bool renaming() const { return editor_.get_visible(); }
    const Gtk::Label &badge() const { return badge_; }
    const Gtk::Label &label() const { return label_; }
    Gtk::Entry &editor() { return editor_; }

  private:
    void endRename(bool commit);

    Gtk::Image image_;
    Gtk::Label label_;
    Gtk::Entry editor_;
    Gtk::Label badge_;
    bool editable_ = false;
};
