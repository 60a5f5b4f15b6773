#pragma once
// What a window manager does to a window, done by the test where the X server runs none:
// asks it to close (WM_DELETE_WINDOW, as a title bar's × does), grants or lifts states
// (_NET_WM_STATE: maximised, full screen), as the window manager answers a request, and gives
// the keyboard to a clicked window or to another application's.

#include <string>
#include <vector>

namespace Gtk {
class Window;
}

namespace OrvelleTest {

// The window manager's close; false when the window is not on an X server.
bool closeAsWindowManager(Gtk::Window &window);
// Gives the window a new size, as a user's drag of its edge has the window manager do.
bool resizeAsWindowManager(Gtk::Window &window, int width, int height);
// Sets the window's states to exactly these ("_NET_WM_STATE_FULLSCREEN", ...; none: a plain
// window); false when the window is not on an X server.
bool setStatesAsWindowManager(Gtk::Window &window, const std::vector<std::string> &states);
// Gives the window the keyboard, as the window manager does for the window a person clicks.
bool focusAsWindowManager(Gtk::Window &window);
// Minimises the window as the window manager answers its request (Ctrl+M): takes it off the
// screen and marks it hidden.
bool minimizeAsWindowManager(Gtk::Window &window);
// Brings a minimised window back, as a click on its task-bar entry has the window manager do:
// shows it again, unmarked, with the keyboard.
bool restoreAsWindowManager(Gtk::Window &window);
// Whether the window manager would show the window minimised when it is (re)mapped: its
// WM_HINTS ask for the iconic state.
bool asksToStartMinimized(Gtk::Window &window);

// A plain window of another X client, which takes the keyboard when shown: another
// application in front.
class OtherApplicationWindow {
  public:
    OtherApplicationWindow();
    ~OtherApplicationWindow();
    OtherApplicationWindow(const OtherApplicationWindow &) = delete;
    OtherApplicationWindow &operator=(const OtherApplicationWindow &) = delete;

    // Maps the window and gives it the keyboard; false without an X server.
    bool showInFront();

  private:
    void *display_ = nullptr;
    unsigned long window_ = 0;
};

inline const std::vector<std::string> maximizedStates{"_NET_WM_STATE_MAXIMIZED_VERT",
                                                      "_NET_WM_STATE_MAXIMIZED_HORZ"};
inline const std::vector<std::string> fullScreenState{"_NET_WM_STATE_FULLSCREEN"};

} // namespace OrvelleTest
