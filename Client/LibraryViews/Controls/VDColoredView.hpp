#pragma once
// A box filled with one colour behind its children; without a colour it draws nothing of
// its own.

#include <gtkmm/box.h>
#include <optional>

class VDColoredView : public Gtk::Box {
  public:
    explicit VDColoredView(Gtk::Orientation orientation = Gtk::Orientation::VERTICAL, int spacing = 0);

    const std::optional<Gdk::RGBA> &backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Gdk::RGBA> color);

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;

  private:
    std::optional<Gdk::RGBA> backgroundColor_;
};
