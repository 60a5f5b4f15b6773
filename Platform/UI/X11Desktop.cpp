/*
 * Places, raises and inspects windows by speaking to the X server through Xlib. The public calls
 * get their connection from x11Display() and, for a GTK window, its X id from x11Window(); where
 * either is missing they give up quietly. State is read from window properties through property(),
 * and wishes go to the window manager as client messages through askWindowManager(). Calls that
 * only send end with a flush, because Xlib holds requests back in a buffer.
 */
#include "Platform/UI/X11Desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#include <gtkmm/window.h>
#include <initializer_list>
#include <vector>

namespace Platform {

namespace {

Display *x11Display()
{
    GdkDisplay *display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display))
        return gdk_x11_display_get_xdisplay(display);
    // A toolkit display of another kind settles the answer: no private connection is tried, even
    // if an X server could be reached.
    if (display)
        return nullptr;
    // A program without the toolkit's display yet (the helper before its first window) asks
    // through a connection of its own, opened once.
    static Display *own = XOpenDisplay(nullptr);
    // The static is initialised once, so a failed opening stays null for the rest of the process.
    return own;
}

// Gives 0, which is no valid window id in X, for a window without a surface yet or with one that
// is not X11's.
Window x11Window(Gtk::Window &window)
{
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return 0;
    return gdk_x11_surface_get_xid(surface);
}

// The property's items, or none.
template <typename Item>
std::vector<Item> property(Display *display, Window window, const char *name, Atom type)
{
    std::vector<Item> items;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    // False here means the atom is created if the server does not know it, so a name nobody has
    // used simply leads to an absent property.
    const Atom atom = XInternAtom(display, name, False);
    // The length 1024 counts 32-bit units, so at most 1024 items are read and a longer list is cut
    // there.
    if (XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actualType, &format, &count,
                           &remaining, &data) == Success &&
        data && actualType == type && format == 32) {
        // Xlib delivers format 32 items as C longs, 8 bytes each on 64-bit Linux, so reading them
        // as 32-bit integers would split every item in two.
        const auto *values = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            items.push_back(static_cast<Item>(values[i]));
    }
    // Outside the check above, since a buffer may come back even when the type or format does not
    // match.
    if (data)
        XFree(data);
    return items;
}

// A request to the window manager about a window: a client message to the root window, as
// EWMH has them sent.
void askWindowManager(Display *display, Window window, const char *message, std::initializer_list<long> words)
{
    // Zeroed, so words the caller leaves out are sent as 0. The message has room for five longs; a
    // caller must not pass more.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    int at = 0;
    for (const long word : words)
        event.xclient.data.l[at++] = word;
    // These masks make an event sent to the root window reach the window manager, which listens
    // there for redirected requests.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

} // namespace

bool X11Desktop::isX11()
{
    return x11Display() != nullptr;
}

std::optional<ScreenRect> X11Desktop::workArea()
{
    Display *display = x11Display();
    if (!display)
        return std::nullopt;
    const Window root = DefaultRootWindow(display);
    const auto area = property<long>(display, root, "_NET_WORKAREA", XA_CARDINAL);
    // The property holds x, y, width and height for each desktop in turn, so with two desktops it
    // has eight values and the first four belong to the first desktop.
    if (area.size() >= 4)
        return ScreenRect{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                          static_cast<int>(area[3])};
    const int screen = DefaultScreen(display);
    return ScreenRect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

void X11Desktop::move(Gtk::Window &window, int x, int y)
{
    Display *display = x11Display();
    const Window xid = display ? x11Window(window) : 0;
    if (!xid)
        return;
    XMoveWindow(display, xid, x, y);
    // No reply is awaited, so without the flush the move could sit in Xlib's buffer.
    XFlush(display);
}

std::optional<ScreenRect> X11Desktop::frame(Gtk::Window &window)
{
    Display *display = x11Display();
    const Window xid = display ? x11Window(window) : 0;
    if (!xid)
        return std::nullopt;
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, which may be the window manager's
    // frame. Translating the window's corner 0,0 to the root gives its place on the screen.
    if (!XGetWindowAttributes(display, xid, &attributes) ||
        !XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return ScreenRect{x, y, attributes.width, attributes.height};
}

void X11Desktop::centreOn(Gtk::Window &window, Gtk::Window &over, std::optional<std::pair<int, int>> size)
{
    const auto mine = frame(window), theirs = frame(over);
    if (!mine || !theirs)
        return;
    const auto [width, height] = size.value_or(std::make_pair(mine->width, mine->height));
    // For example, a 400x200 window over one of 800x600 at 100,100 goes to 100 + 400 / 2 = 300 and
    // 100 + 400 / 2 = 300. A window larger than the other gets a negative offset and overhangs it
    // evenly.
    move(window, theirs->x + (theirs->width - width) / 2, theirs->y + (theirs->height - height) / 2);
}

void X11Desktop::keepAbove(Gtk::Window &window)
{
    Display *display = x11Display();
    const Window xid = display ? x11Window(window) : 0;
    if (!xid)
        return;
    // Add the state, asked by an application (the source indication, the fourth word).
    askWindowManager(display, xid, "_NET_WM_STATE",
                     {1, static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False)), 0, 1});
    XFlush(display);
}

bool X11Desktop::activeWindowIsFullscreen()
{
    Display *display = x11Display();
    if (!display)
        return false;
    const auto active =
        property<Window>(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // The property may exist and hold 0, which means that no window is active.
    if (active.empty() || !active[0])
        return false;
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    for (const Atom state : property<Atom>(display, active[0], "_NET_WM_STATE", XA_ATOM))
        if (state == fullscreen)
            return true;
    return false;
}

int X11Desktop::activateWindowsOfProcess(int processIdentifier)
{
    Display *display = x11Display();
    if (!display || processIdentifier <= 0)
        return 0;
    const Window root = DefaultRootWindow(display);
    // The window manager's list where one runs, else the root's children.
    std::vector<Window> windows = property<Window>(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
    if (windows.empty()) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
            windows.assign(children, children + count);
            XFree(children);
        }
    }
    int activated = 0;
    for (const Window window : windows) {
        const auto pid = property<long>(display, window, "_NET_WM_PID", XA_CARDINAL);
        XWindowAttributes attributes{};
        // Skips windows that state no process or another one, and those not viewable, such as a
        // window that is unmapped.
        if (pid.empty() || pid[0] != processIdentifier ||
            !XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
            continue;
        askWindowManager(display, window, "_NET_ACTIVE_WINDOW", {1 /* from an application */, CurrentTime});
        XRaiseWindow(display, window);
        ++activated;
    }
    XFlush(display);
    // Counts the windows asked for; whether the window manager complied is not known here.
    return activated;
}

} // namespace Platform
