#pragma once
// Whether a window is on the screen for its user: shown, and not minimised by the window
// manager. Tells each change, on the main thread. Main thread only.

#include <functional>

typedef struct _GdkSurface GdkSurface;

namespace Gtk {
class Window;
}

namespace Platform {

class WindowVisibility {
  public:
    WindowVisibility(Gtk::Window &window, std::function<void(bool shown)> changed);
    ~WindowVisibility();
    WindowVisibility(const WindowVisibility &) = delete;
    WindowVisibility &operator=(const WindowVisibility &) = delete;

    bool shown() const { return shown_; }

  private:
    static void surfaceStateChanged(GdkSurface *surface, void *spec, void *self);
    void watchSurface();
    void forgetSurface();
    bool onScreen() const;
    void update();

    Gtk::Window &window_;
    std::function<void(bool)> changed_;
    // The window's surface while it is realised: GTK makes a new one when it realises the
    // window again.
    GdkSurface *surface_ = nullptr;
    unsigned long stateHandler_ = 0;
    bool shown_ = false;
};

} // namespace Platform
