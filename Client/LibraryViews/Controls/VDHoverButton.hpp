#pragma once
// An image button (VDHoverButtonCell) whose face follows its state: pressed "_1", disabled
// "_2", hover "_3" beside the normal "_0" image; the other names are derived whenever an image
// is set. A name without "_0" has no other faces. The title sits on the face; a disabled button
// may show it in a dimmed colour of its own.

#include "Client/LibraryViews/Controls/ButtonFaceState.hpp"
#include "Client/LibraryViews/Controls/HoverImageNames.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <optional>

class VDHoverButton : public Gtk::Button {
  public:
    VDHoverButton();

    // A resource name ending "_0" gets the three other faces.
    void setImageName(const std::string &name);
    const HoverImageNames &imageNames() const { return names_; }
    void setTitle(const std::string &title);
    std::string title() const { return label_.get_text(); }
    // Colour of the title while disabled; nullopt leaves it to the theme.
    void setDimmedColor(std::optional<Gdk::RGBA> color);
    void setTitleColor(std::optional<Gdk::RGBA> color);
    Gtk::Label &titleLabel() { return label_; }

    // The face the state shows now.
    ButtonFaceState faceState() const;
    // The image drawn for that state: the normal one where the state has none.
    Glib::RefPtr<Gdk::Texture> faceImage(ButtonFaceState state) const;

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;
    virtual void drawFace(const Glib::RefPtr<Gtk::Snapshot> &snapshot, ButtonFaceState state);
    std::string faceName(ButtonFaceState state) const;

  private:
    void updateTitleColor();

    HoverImageNames names_;
    Gtk::Label label_;
    std::optional<Gdk::RGBA> dimmedColor_;
    std::optional<Gdk::RGBA> titleColor_;
};
