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

    // A button with an on and an off state (a panel's button): each click turns it over, and
    // while on it shows its pressed face. Off and plain by default.
    void setToggles(bool toggles) { toggles_ = toggles; }
    bool get_active() const { return active_; }
    // Tells signal_toggled() when the state changes.
    void set_active(bool active);
    sigc::signal<void()> &signal_toggled() { return toggled_; }

  private:
    void updateFrame();

    bool toggles_ = false;
    bool active_ = false;
    sigc::signal<void()> toggled_;
    double leftTextPad_ = 0;
    double rightTextPad_ = 0;
    bool hideTitle_ = false;
};
