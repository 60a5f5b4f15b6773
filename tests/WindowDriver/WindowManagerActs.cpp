/*
 * Plays the window manager's part with plain Xlib calls. xWindowOf turns a GTK window into its
 * display and X id, and the acts on it answer false when there is no X surface. Minimising and
 * restoring are built from the state and focus acts. The other application's window does not use
 * GDK's connection: its constructor opens one of its own and its destructor closes it.
 */
#include "tests/WindowDriver/WindowManagerActs.hpp"

#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtkmm/window.h>
// After gtkmm: Xlib's macros clash with its names.
#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>

#include <cstdlib>

namespace OrvelleTest {

namespace {

struct XWindow {
    Display *display = nullptr;
    Window window = 0;
};

// Both members stay zero before the window is realized or on another backend such as Wayland;
// callers test the display alone.
XWindow xWindowOf(Gtk::Window &window)
{
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return {};
    return {GDK_SURFACE_XDISPLAY(surface), GDK_SURFACE_XID(surface)};
}

} // namespace

bool closeAsWindowManager(Gtk::Window &window)
{
    const auto [display, xid] = xWindowOf(window);
    return display && WindowDriver::closeByWindowManager(xid);
}

bool resizeAsWindowManager(Gtk::Window &window, int width, int height)
{
    const auto [display, xid] = xWindowOf(window);
    if (!display)
        return false;
    // Both sizes must be above zero: the server answers zero with a BadValue error, and the cast
    // turns a negative into a huge number.
    XResizeWindow(display, xid, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Xlib only queues the request. The flush sends it without waiting, so true means sent, not
    // yet resized.
    XFlush(display);
    return true;
}

bool setStatesAsWindowManager(Gtk::Window &window, const std::vector<std::string> &states)
{
    const auto [display, xid] = xWindowOf(window);
    if (!display)
        return false;
    std::vector<Atom> atoms;
    for (const auto &state : states)
        atoms.push_back(XInternAtom(display, state.c_str(), False));
    // Replacing makes the list complete: a state left out is lifted. Format 32 has Xlib read
    // longs, which is what an Atom is, so the vector passes as it is.
    XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(atoms.data()), static_cast<int>(atoms.size()));
    XFlush(display);
    return true;
}

bool focusAsWindowManager(Gtk::Window &window)
{
    const auto [display, xid] = xWindowOf(window);
    if (!display)
        return false;
    XRaiseWindow(display, xid);
    // The server refuses the focus with a BadMatch error unless the window is viewable, so it must
    // be mapped first.
    XSetInputFocus(display, xid, RevertToParent, CurrentTime);
    XFlush(display);
    return true;
}

bool minimizeAsWindowManager(Gtk::Window &window)
{
    const auto [display, xid] = xWindowOf(window);
    if (!display)
        return false;
    XUnmapWindow(display, xid);
    XFlush(display);
    return setStatesAsWindowManager(window, {"_NET_WM_STATE_HIDDEN"});
}

bool restoreAsWindowManager(Gtk::Window &window)
{
    const auto [display, xid] = xWindowOf(window);
    // Minimising replaced the whole list with the hidden mark, so a window maximised before comes
    // back without that state.
    if (!display || !setStatesAsWindowManager(window, {}))
        return false;
    XMapRaised(display, xid);
    XSync(display, False); // viewable before it can take the keyboard
    return focusAsWindowManager(window);
}

bool asksToStartMinimized(Gtk::Window &window)
{
    const auto [display, xid] = xWindowOf(window);
    if (!display)
        return false;
    XWMHints *hints = XGetWMHints(display, xid);
    // initial_state means something only when its flag bit is set.
    const bool iconic = hints && (hints->flags & StateHint) && hints->initial_state == IconicState;
    if (hints)
        XFree(hints);
    return iconic;
}

OtherApplicationWindow::OtherApplicationWindow()
{
    const char *name = std::getenv("DISPLAY");
    Display *display = XOpenDisplay(name);
    if (!display)
        return;
    display_ = display;
    const int screen = DefaultScreen(display);
    window_ = XCreateSimpleWindow(display, RootWindow(display, screen), 40, 40, 200, 150, 0,
                                  BlackPixel(display, screen), WhitePixel(display, screen));
}

OtherApplicationWindow::~OtherApplicationWindow()
{
    if (!display_)
        return;
    auto *display = static_cast<Display *>(display_);
    XDestroyWindow(display, window_);
    XCloseDisplay(display);
}

bool OtherApplicationWindow::showInFront()
{
    if (!display_)
        return false;
    auto *display = static_cast<Display *>(display_);
    XMapRaised(display, window_);
    XSync(display, False);
    // Focus goes only to a viewable window.
    if (!waitUntil([&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, window_, &attributes) && attributes.map_state == IsViewable;
        }))
        return false;
    XSetInputFocus(display, window_, RevertToParent, CurrentTime);
    XSync(display, False);
    return true;
}

} // namespace OrvelleTest
