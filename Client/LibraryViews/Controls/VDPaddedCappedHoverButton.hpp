#pragma once
// A capped button (VDPaddedCappedHoverButtonCell) as wide as its title plus a text pad on each
// side; unequal pads shift the title by half their difference. With the title hidden it is as
// wide as the pads less 8 points. Placed with its end alignment, it grows to the left and keeps
// its right edge.

#include "Client/LibraryViews/Controls/VDCappedHoverButton.hpp"

class VDPaddedCappedHoverButton : public VDCappedHoverButton {
  public:
    VDPaddedCappedHoverButton();

    double leftTextPad() const { return leftTextPad_; }
    double rightTextPad() const { return rightTextPad_; }
    bool hideTitle() const { return hideTitle_; }
    void setLeftTextPad(double pad);
    void setRightTextPad(double pad);
    void setHideTitle(bool hide);
    void setTitle(const std::string &title);
    // The width the title and pads ask for.
    int paddedWidth() const;

  private:
    void updateFrame();

    double leftTextPad_ = 0;
    double rightTextPad_ = 0;
    bool hideTitle_ = false;
};
