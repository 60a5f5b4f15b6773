#pragma once
// Box art: the image fitted into the area, keeping its proportions, with corners rounded
// by 2 points.

#include "Client/LibraryViews/Controls/VDSimpleImageView.hpp"

class VDBoxshotImageView : public VDSimpleImageView {
  public:
    VDBoxshotImageView();

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;
};
