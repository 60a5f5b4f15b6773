#include "tests/WindowDriver/WindowManagerActs.hpp"

#include "tests/WindowDriver/WindowDriver.hpp"

#include <gtkmm/window.h>
// After gtkmm: Xlib's macros clash with its names.
#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>

namespace OrvelleTest {

namespace {

struct XWindow {
    Display *display = nullptr;
    Window window = 0;
};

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
    XResizeWindow(display, xid, static_cast<unsigned>(width), static_cast<unsigned>(height));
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
    XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(atoms.data()), static_cast<int>(atoms.size()));
    XFlush(display);
    return true;
}

} // namespace OrvelleTest
