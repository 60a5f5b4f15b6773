#pragma once
// Drives a real window under the X server as a person would: pointer clicks and typing
// through XTest (xdotool), on GTK widgets or on elements of a web page, and PNG pictures of
// the whole window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Gtk {
class Widget;
class Window;
} // namespace Gtk
namespace Platform {
class WebView;
}

namespace OrvelleTest {

class WindowDriver {
  public:
    explicit WindowDriver(Gtk::Window &window) : window_(window) {}

    // Clicks the middle of a widget of the window or of one of its popovers (menus).
    bool click(Gtk::Widget &widget);
    // Two clicks in quick succession on the middle of a widget.
    bool doubleClick(Gtk::Widget &widget);
    // Presses on the widget at (fromX, fromY), moves the pointer in steps to (toX, toY) of the
    // target widget (of any window of this process) and releases once the drag is over it:
    // once `over` holds, or without one, once a drop target there takes the drag. Answers
    // whether the drag ended there.
    static bool drag(Gtk::Widget &from, double fromX, double fromY, Gtk::Widget &to, double toX, double toY,
                     const std::function<bool()> &over = {});
    // Clicks the middle of the first element matching the CSS selector in the page.
    bool clickElement(Platform::WebView &view, const std::string &selector);
    // Clicks a text field of the page, then waits until it has the keyboard.
    bool clickField(Platform::WebView &view, const std::string &selector);
    // Turns the mouse wheel over the middle of the widget, `notches` down (up when negative),
    // `delayMs` apart, while the main loop runs.
    bool scrollWheel(Gtk::Widget &widget, int notches, int delayMs = 15);
    // Types text (and Return with `enter`) into whatever has the keyboard focus.
    bool type(const std::string &text, bool enter = false);
    // Presses keys as xdotool names them ("ctrl+q", "Return").
    bool key(const std::string &keys);
    // The window as a PNG file; answers whether it was written.
    bool savePNG(const std::string &path);
    // The whole screen as the X server shows it, every window stacked as it is, as a PNG file
    // (for a failure's evidence); answers whether it was written.
    static bool saveScreenPNG(const std::string &path);
    // The application's windows on screen (an alert by its text; modal, active), and the
    // screen saved at the path, for a failure's message.
    static std::string windowsOnScreen(const std::string &screenPath);
    // The colour (0xRRGGBB) the screen shows now at (x, y) of the widget, read back from the
    // X server once it has taken everything this process sent it.
    static std::optional<std::uint32_t> colourOnScreen(Gtk::Widget &widget, double x, double y);
    // Closes the window as the window manager does for the title bar's close button or
    // Alt+F4: its WM_DELETE_WINDOW message, from a connection of its own to the X server.
    bool closeByWindowManager();
    static bool closeByWindowManager(unsigned long xid);
    // What the last click's press and release met, for a failure's message.
    static const std::string &lastClickStory();
    // The point (x, y) of the widget on its window's surface, once its layout has settled.
    static std::optional<std::pair<double, double>> settledPoint(Gtk::Widget &widget, double x, double y);

  private:
    bool clickAt(double x, double y, int clicks = 1);
    bool clickWidget(Gtk::Widget &widget, int clicks);
    // The pointer's move and clicks at (x, y) of the surface that shows `on` (the window, or a
    // popover of it), already on screen.
    bool sendClicks(Gtk::Widget &on, double x, double y, int clicks);
    static std::optional<std::pair<double, double>> surfacePoint(Gtk::Widget &widget, double x, double y);

    Gtk::Window &window_;
};

// Runs a program to its end while the main loop keeps running; answers its exit status.
int runWhileLooping(const std::vector<std::string> &argv, double timeoutSeconds = 60);

} // namespace OrvelleTest
