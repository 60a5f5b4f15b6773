#pragma once
// Box art: the image fitted into the area, keeping its proportions, with corners rounded
// by 2 points. A picture handed over as such is made into a texture only once it is to be
// drawn, and on the box-art worker (BoxshotTextures): of the many rows a list keeps bound,
// only those on screen pay for their art, and not on the main thread. The texture is made
// at the pixels it is drawn in, corners rounded, so that a frame draws it as it is. Until
// it is ready the last one made is drawn scaled (or nothing); then the view draws again.

#include "Client/LibraryViews/Controls/BoxshotTextures.hpp"
#include "Client/LibraryViews/Controls/VDSimpleImageView.hpp"
#include "Platform/UI/Image.hpp"

class VDBoxshotImageView : public VDSimpleImageView {
  public:
    VDBoxshotImageView();
    ~VDBoxshotImageView() override;
    // Shown in place of any texture set; nullptr shows nothing. Sized as its texture would be.
    void setPicture(const Platform::ImageRef &picture);
    const Platform::ImageRef &picture() const { return picture_; }
    // The picture's texture is drawn (not the placeholder while it is being made).
    bool showsPicture() const { return picture_ && made_; }
    // The picture's texture drawn now, made for the pixels it fills (or the last one made).
    const Glib::RefPtr<Gdk::Texture> &pictureShown() const { return made_; }
    // Has the texture made that another picture would take in this view's place, and keeps it:
    // a view of the same size that shows that picture next draws it at once. False when this
    // view has no size yet or the texture is kept already.
    bool prepareTextureFor(const Platform::ImageRef &picture) const;

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int &minimum, int &natural,
                       int &minimum_baseline, int &natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;
    // A row scrolled out of sight gives up the texture it waits for.
    void on_unmap() override;

  private:
    // Where the picture goes in the area, and the texture that fills it pixel for pixel.
    struct Placement {
        graphene_rect_t rect;
        int scale = 1;
        BoxshotTextures::Fit fit;
    };
    Placement placement() const { return placementOf(*picture_); }
    Placement placementOf(const Platform::Image &picture) const;
    // The picture's texture to draw: made for the placement if ready (asked for otherwise),
    // else the last one made.
    Glib::RefPtr<Gdk::Texture> pictureTexture(const Placement &placement);
    void forgetWish();

    Platform::ImageRef picture_;
    Glib::RefPtr<Gdk::Texture> made_;
    int madeScale_ = 0;
    BoxshotTextures::Fit madeFit_;
    BoxshotTextures::Wish wish_ = 0;
    int wishScale_ = 0;
    BoxshotTextures::Fit wishFit_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
