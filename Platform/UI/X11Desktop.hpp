#pragma once
// What GTK 4 leaves to the window manager, asked of it directly where the display is X11:
// the work area, moving a toplevel, keeping it above others, and whether the active window
// is full screen. On other displays each call does nothing and answers nothing.

#include <optional>
#include <utility>

namespace Gtk {
class Window;
}

namespace Platform {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class X11Desktop {
  public:
    static bool isX11();
    // The desktop's work area (_NET_WORKAREA), else the whole screen.
    static std::optional<ScreenRect> workArea();
    // The window must be realized.
    static void move(Gtk::Window &window, int x, int y);
    static void keepAbove(Gtk::Window &window);
    // The window's place on the screen (its surface, as the X server has it); it must be realized.
    static std::optional<ScreenRect> frame(Gtk::Window &window);
    // Moves the window so that its middle is the middle of `over`; both must be realized.
    // The window's size as given (one not yet mapped may not have its size yet), else as the
    // X server has it.
    static void centreOn(Gtk::Window &window, Gtk::Window &over, std::optional<std::pair<int, int>> size = {});
    // The active window (_NET_ACTIVE_WINDOW) has _NET_WM_STATE_FULLSCREEN.
    static bool activeWindowIsFullscreen();
    // Brings the shown top-level windows of the process (_NET_WM_PID) to the front, asking the
    // window manager (_NET_ACTIVE_WINDOW) and raising them where none runs; answers how many.
    static int activateWindowsOfProcess(int processIdentifier);
};

} // namespace Platform
