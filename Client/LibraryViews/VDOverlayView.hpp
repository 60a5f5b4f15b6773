#pragma once
// What covers an empty list: an image above a wrapping text, centred, never taking the
// pointer (clicks and drops reach the list beneath). The text is plain: category names
// come from the user and the store.

#include "Client/LibraryViews/Controls/VDColoredView.hpp"
#include "Client/LibraryViews/Controls/VDSimpleImageView.hpp"

#include <gtkmm/label.h>

class VDOverlayView : public VDColoredView {
  public:
    VDOverlayView();

    void showOverlayImageNamed(const std::string &imageName, std::optional<Gdk::RGBA> backgroundColor,
                               const std::string &dmImageName, std::optional<Gdk::RGBA> dmBackgroundColor,
                               const std::string &text, bool dark);
    std::string text() const { return label_.get_text(); }
    // How often the text was laid out anew (the same text twice is laid out once).
    int textLayouts() const { return textLayouts_; }

  private:
    VDSimpleImageView picture_; // at the image's own size
    Gtk::Label label_;
    int textLayouts_ = 0;
};
