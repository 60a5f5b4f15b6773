#pragma once
// A picture for widgets that show a paintable (pictures, alert icons), made off the window's
// thread: a picture from outside may take long to decode, and the window would wait for it.
// It has the picture's size at once, draws nothing until its texture is made, and then asks
// the widgets that show it to draw again. Pixels already at hand are taken at once.
// One may also be shown before its picture has come (an icon whose picture is still being
// fetched): it draws nothing at the size given until handed the picture.

#include "Platform/UI/Image.hpp"

#include <functional>
#include <gdkmm/paintable.h>
#include <gdkmm/texture.h>
#include <glibmm/object.h>

namespace Platform {

// The interface before the object: the object registers the type with the interfaces named before it.
class PicturePaintable : public Gdk::Paintable, public Glib::Object {
  public:
    // nullptr for no picture.
    static Glib::RefPtr<PicturePaintable> create(const ImageRef &picture);
    // Nothing drawn at this size until showPicture, which draws the picture scaled into it.
    static Glib::RefPtr<PicturePaintable> createAwaiting(int width, int height);
    // Main thread.
    void showPicture(const ImageRef &picture);

    // The texture drawn, once made (nullptr before, and for a picture that makes none).
    Glib::RefPtr<Gdk::Texture> texture() const { return texture_; }
    bool isMade() const { return made_; }

  protected:
    PicturePaintable(int width, int height);
    void snapshot_vfunc(const Glib::RefPtr<Gdk::Snapshot> &snapshot, double width, double height) override;
    int get_intrinsic_width_vfunc() const override;
    int get_intrinsic_height_vfunc() const override;
    Flags get_flags_vfunc() const override;

  private:
    void madeTexture(const Glib::RefPtr<Gdk::Texture> &texture);

    int width_;
    int height_;
    Glib::RefPtr<Gdk::Texture> texture_;
    bool made_ = false;
};

// The picture's texture made on the same worker; `done` gets it on the main thread, later
// (nullptr for a picture that makes none).
void makeTextureLater(const ImageRef &picture, std::function<void(const Glib::RefPtr<Gdk::Texture> &)> done);

} // namespace Platform
