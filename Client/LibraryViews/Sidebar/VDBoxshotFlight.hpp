#pragma once
// A game's box art flies from the pointer into the sidebar's My Games row when a download
// starts: a picture on an overlay laid over the whole window, moved by a tick callback. The
// start is the pointer's position in the window (Wayland gives no screen coordinates), the
// end an 8 by 8 square in the middle of the target. The overlay is put between the window
// and its content when this is made (make it before the window shows) and taken out again
// when this goes. Main thread only.

#include <functional>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>
#include <gtkmm/window.h>
#include <memory>

class VDBoxshotFlight {
  public:
    static constexpr double duration = 0.5;

    explicit VDBoxshotFlight(Gtk::Window &window);
    ~VDBoxshotFlight();
    VDBoxshotFlight(const VDBoxshotFlight &) = delete;
    VDBoxshotFlight &operator=(const VDBoxshotFlight &) = delete;

    // Flies the picture from the pointer to the middle of the target; landed runs when it
    // arrives (not when a later flight or stop() cuts it short). False when nothing flies.
    bool fly(const Glib::RefPtr<Gdk::Texture> &picture, Gtk::Widget &target, std::function<void()> landed);
    // Ends a flight at once, hiding the picture (a landing hides it too):
    // VDSimpleImageViewAnimationDelegate's job.
    void stop();
    bool flying() const { return tick_ != 0; }
    const Gtk::Picture &picture() const { return picture_; }

  private:
    bool install();
    void place(double x, double y, double width, double height);

    Gtk::Window &window_;
    Gtk::Overlay overlay_;
    Gtk::Picture picture_;
    Gtk::Widget *content_ = nullptr;
    guint tick_ = 0;
};
