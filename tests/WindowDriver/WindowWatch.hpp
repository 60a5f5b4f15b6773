#pragma once
// Follows a window that may be freed while a test waits on it: an answered alert is freed, and
// the next alert is often made at its address, so a test that compares addresses takes the new
// alert for the old one.

#include <gtk/gtk.h>

namespace Gtk {
class Window;
}

namespace OrvelleTest {

class WindowWatch {
  public:
    explicit WindowWatch(Gtk::Window &window);
    ~WindowWatch();
    WindowWatch(const WindowWatch &) = delete;
    WindowWatch &operator=(const WindowWatch &) = delete;

    // Whether it has left the screen: hidden, or freed.
    bool gone() const;

  private:
    GtkWidget *widget_;
};

} // namespace OrvelleTest
