#pragma once
// Box art: the image fitted into the area, keeping its proportions, with corners rounded
// by 2 points. A picture handed over as such is made into a texture only once it is to be
// drawn, and on the box-art worker (BoxshotTextures): of the many rows a list keeps bound,
// only those on screen pay for their art, and not on the main thread. Until the texture is
// ready nothing is drawn; then the view draws again.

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

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int &minimum, int &natural,
                       int &minimum_baseline, int &natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;
    // A row scrolled out of sight gives up the texture it waits for.
    void on_unmap() override;

  private:
    // The texture to draw: the picture's if made (asked for otherwise), or the one set.
    Glib::RefPtr<Gdk::Texture> shownTexture();
    void forgetWish();

    Platform::ImageRef picture_;
    Glib::RefPtr<Gdk::Texture> made_;
    int madeScale_ = 0;
    BoxshotTextures::Wish wish_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
