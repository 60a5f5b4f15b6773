#pragma once
// A tile's box art. Selected or hovered, the art is lightened: a copy whose opaque pixels
// are washed with white (atop), drawn at three quarters opacity.

#include "Platform/UI/Image.hpp"

#include <gtkmm/widget.h>

class VDCoItemImageView : public Gtk::Widget {
  public:
    VDCoItemImageView();
    void setImage(const Platform::ImageRef &image);
    const Platform::ImageRef &image() const { return image_; }
    // 0: drawn as it is.
    void setTintAlpha(double alpha);
    double tintAlpha() const { return tintAlpha_; }

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int &minimum, int &natural,
                       int &minimum_baseline, int &natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;

  private:
    Platform::ImageRef image_;
    Glib::RefPtr<Gdk::Texture> texture_;
    double tintAlpha_ = 0;
};
