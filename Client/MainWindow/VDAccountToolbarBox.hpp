#pragma once
// The account toolbar's own container: places its controls with VDAccountToolbarLayout (GTK
// has no negative margins, so the avatar's overlap of the name button is done here). A child
// with a size request (the avatar) gets that size, the others their natural one.

#include "Client/MainWindow/VDAccountToolbarLayout.hpp"

#include <gtkmm/widget.h>

class VDAccountToolbarBox : public Gtk::Widget {
  public:
    struct Children {
        Gtk::Widget *cart = nullptr;
        Gtk::Widget *wishlist = nullptr;
        Gtk::Widget *rewards = nullptr;
        Gtk::Widget *wallet = nullptr;
        Gtk::Widget *avatar = nullptr;
        Gtk::Widget *name = nullptr;
        Gtk::Widget *signIn = nullptr;
        Gtk::Widget *offline = nullptr;
    };

    explicit VDAccountToolbarBox(const Children &children);
    ~VDAccountToolbarBox() override;
    VDAccountToolbarBox(const VDAccountToolbarBox &) = delete;
    VDAccountToolbarBox &operator=(const VDAccountToolbarBox &) = delete;

    // The cart sits before the wishlist while somebody is signed in, else before sign-in.
    void setSignedIn(bool signedIn);
    // Where the last allocation put a child; for tests.
    VDAccountToolbarLayout::Placement placement() const { return placement_; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int &minimum, int &natural,
                       int &minimumBaseline, int &naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    VDAccountToolbarLayout::Widths shownWidths() const;

    Children children_;
    bool signedIn_ = false;
    VDAccountToolbarLayout::Placement placement_;
};
