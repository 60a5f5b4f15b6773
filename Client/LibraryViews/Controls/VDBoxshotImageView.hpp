#pragma once
// Box art: the image fitted into the area, keeping its proportions, with corners rounded
// by 2 points. A picture handed over as such is made into a texture only when first drawn:
// of the many rows a list keeps bound, only those on screen pay for their art.

#include "Client/LibraryViews/Controls/VDSimpleImageView.hpp"
#include "Platform/UI/Image.hpp"

class VDBoxshotImageView : public VDSimpleImageView {
  public:
    VDBoxshotImageView();
    // Shown in place of any texture set; nullptr shows nothing. Sized as its texture would be.
    void setPicture(const Platform::ImageRef &picture);
    const Platform::ImageRef &picture() const { return picture_; }

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int &minimum, int &natural,
                       int &minimum_baseline, int &natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;

  private:
    // The texture to draw: the picture's, made now if need be, or the one set.
    Glib::RefPtr<Gdk::Texture> shownTexture();

    Platform::ImageRef picture_;
    Glib::RefPtr<Gdk::Texture> made_;
    int madeScale_ = 0;
};
