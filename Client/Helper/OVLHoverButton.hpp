#pragma once
// A borderless picture button with its own faces for idle, hovered and pressed.

#include <gtkmm/button.h>
#include <gtkmm/picture.h>
#include <string>

class OVLHoverButton : public Gtk::Button {
  public:
    OVLHoverButton();
    void setImages(const std::string &idleFile, const std::string &hoverFile, const std::string &downFile);

    // Test and event entry points: what the pointer did.
    void pointerEntered(bool buttonHeld);
    void pointerLeft();
    void pressed();
    void released();

    enum class Face { Idle, Hover, Down };
    Face face() const { return face_; }

  private:
    void show(Face face);

    Gtk::Picture picture_;
    Glib::RefPtr<Gdk::Texture> idle_;
    Glib::RefPtr<Gdk::Texture> hover_;
    Glib::RefPtr<Gdk::Texture> down_;
    Face face_ = Face::Idle;
    bool mouseIn_ = false;
};
