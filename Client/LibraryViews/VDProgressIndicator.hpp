#pragma once
// A row's download bar: the track image (its queued form at exactly 0), and the fill image
// stretched over the part done. Images follow the appearance, for every bar at once.

#include <gtkmm/widget.h>

class VDProgressIndicator : public Gtk::Widget {
  public:
    VDProgressIndicator();

    // fraction: 0 to 1; negative draws nothing.
    void setValue(double fraction);
    double value() const { return value_; }

    // Picks the images of the appearance for every bar.
    static void updateColors(bool dark);

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int &minimum, int &natural,
                       int &minimum_baseline, int &natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;

  private:
    double value_ = 0;
};
