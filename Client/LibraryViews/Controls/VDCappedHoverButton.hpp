#pragma once
// A hover button (VDCappedHoverButtonCell) whose face stretches between a left and a right cap,
// each in the four states ("<name>_0" to "<name>_3"), so one set of images serves any width.

#include "Client/LibraryViews/Controls/VDHoverButton.hpp"

#include <array>

class VDCappedHoverButton : public VDHoverButton {
  public:
    VDCappedHoverButton() : Glib::ObjectBase("VDCappedHoverButton") {}
    void setLeftCapWithName(const std::string &name);
    void setRightCapWithName(const std::string &name);
    const std::array<std::string, 4> &leftCaps() const { return leftCaps_; }
    const std::array<std::string, 4> &rightCaps() const { return rightCaps_; }

  protected:
    void drawFace(const Glib::RefPtr<Gtk::Snapshot> &snapshot, ButtonFaceState state) override;

  private:
    std::array<std::string, 4> leftCaps_;
    std::array<std::string, 4> rightCaps_;
};
