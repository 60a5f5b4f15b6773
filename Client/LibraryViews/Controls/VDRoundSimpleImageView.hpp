#pragma once
// A simple image view clipped to the ellipse of its area (a circle when square).

#include "Client/LibraryViews/Controls/VDSimpleImageView.hpp"

class VDRoundSimpleImageView : public VDSimpleImageView {
  public:
    VDRoundSimpleImageView() : Glib::ObjectBase("VDRoundSimpleImageView") {}

  protected:
    int pushClip(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;
};
