#pragma once
// A widget that draws one image: scaled into its whole area, or unscaled at its top-left
// corner. Its natural size is the image's.

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

class VDSimpleImageView : public Gtk::Widget {
  public:
    VDSimpleImageView();

    const Glib::RefPtr<Gdk::Texture> &image() const { return image_; }
    void setImage(const Glib::RefPtr<Gdk::Texture> &image);
    bool drawScaled() const { return drawScaled_; }
    void setDrawScaled(bool scaled);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override
    {
        return Gtk::SizeRequestMode::CONSTANT_SIZE;
    }
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int &minimum, int &natural,
                       int &minimum_baseline, int &natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;
    // Pushes the clip of round subclasses; answers how many pops it needs.
    virtual int pushClip(const Glib::RefPtr<Gtk::Snapshot> &) { return 0; }

  private:
    Glib::RefPtr<Gdk::Texture> image_;
    bool drawScaled_ = false;
};
