#pragma once
// A box whose background repeats a texture. The pattern is anchored to the window, not to
// the box, so neighbouring textured areas line up and the texture stays put while the box
// moves or resizes.

#include <gdkmm/texture.h>
#include <gtkmm/box.h>

class VDTexturedView : public Gtk::Box {
  public:
    explicit VDTexturedView(Gtk::Orientation orientation = Gtk::Orientation::VERTICAL, int spacing = 0);

    void setTexture(const Glib::RefPtr<Gdk::Texture> &texture);
    const Glib::RefPtr<Gdk::Texture> &colorPattern() const { return pattern_; }

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;

  private:
    Glib::RefPtr<Gdk::Texture> pattern_;
};
