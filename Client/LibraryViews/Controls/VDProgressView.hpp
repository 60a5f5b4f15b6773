#pragma once
// A horizontal bar drawn from a track image and a fill image stretched to the part done.
// Setting the value only stores it; the owner redraws.

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

class VDProgressView : public Gtk::Widget {
  public:
    VDProgressView();

    double percentComplete() const { return percentComplete_; } // a fraction, 0 to 1
    void setPercentComplete(double fraction) { percentComplete_ = fraction; }
    void setBackground(const Glib::RefPtr<Gdk::Texture> &background) { background_ = background; }
    void setFill(const Glib::RefPtr<Gdk::Texture> &fill) { fill_ = fill; }

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;

  private:
    double percentComplete_ = 0;
    Glib::RefPtr<Gdk::Texture> background_;
    Glib::RefPtr<Gdk::Texture> fill_;
};
