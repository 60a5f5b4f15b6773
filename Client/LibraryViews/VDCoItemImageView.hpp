#pragma once
// A tile's box art. Selected or hovered, the art is lightened: its opaque pixels washed with
// white, drawn at three quarters opacity. The art's texture is made off the window's thread
// (BoxshotTextures); the tile draws nothing of it until it is there.

#include "Client/LibraryViews/Controls/BoxshotTextures.hpp"
#include "Platform/UI/Image.hpp"

#include <gtkmm/widget.h>
#include <memory>

class VDCoItemImageView : public Gtk::Widget {
  public:
    VDCoItemImageView();
    ~VDCoItemImageView() override;
    void setImage(const Platform::ImageRef &image);
    const Platform::ImageRef &image() const { return image_; }
    // 0: drawn as it is.
    void setTintAlpha(double alpha);
    double tintAlpha() const { return tintAlpha_; }
    // The art's texture drawn now, if any (for tests).
    Glib::RefPtr<Gdk::Texture> textureShown() const { return texture_; }

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int &minimum, int &natural,
                       int &minimum_baseline, int &natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;
    void on_unmap() override;

  private:
    // The texture at the scale, kept or asked for.
    void findTexture(int scale);
    void forgetWish();

    Platform::ImageRef image_;
    Glib::RefPtr<Gdk::Texture> texture_;
    int textureScale_ = 0;
    BoxshotTextures::Wish wish_ = 0;
    int wishScale_ = 0;
    double tintAlpha_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
