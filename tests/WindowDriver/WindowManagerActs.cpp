#include "tests/WindowDriver/WindowManagerActs.hpp"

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
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty mask sends the message to the window's own program, as a window manager does.
    const bool sent = XSendEvent(display, xid, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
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
