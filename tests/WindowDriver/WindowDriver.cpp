#include "tests/WindowDriver/WindowDriver.hpp"

#include "Platform/Web/WebView.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/ClickWitness.hpp"
#include "tests/WindowDriver/WidgetSnapshot.hpp"
#include "tests/WindowDriver/WindowPicture.hpp"

#include <gtkmm.h>
#include <nlohmann/json.hpp>
// After gtkmm: Xlib's macros clash with its names.
#include <gdk/x11/gdkx.h>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace OrvelleTest {

int runWhileLooping(const std::vector<std::string> &argv, double timeoutSeconds)
{
    std::vector<const char *> args;
    for (const auto &arg : argv)
        args.push_back(arg.c_str());
    args.push_back(nullptr);
    GError *error = nullptr;
    GSubprocess *process = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_NONE, &error);
    if (!process) {
        g_clear_error(&error);
        return -1;
    }
    bool done = false;
    g_subprocess_wait_async(
        process, nullptr, [](GObject *, GAsyncResult *, gpointer data) { *static_cast<bool *>(data) = true; },
        &done);
    if (!runMainLoopUntil([&] { return done; }, timeoutSeconds)) {
        g_subprocess_force_exit(process);
        runMainLoopUntil([&] { return done; });
    }
    const int status = g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
    g_object_unref(process);
    return status;
}

std::optional<std::pair<double, double>> WindowDriver::surfacePoint(Gtk::Widget &widget, double x, double y)
{
    auto *native = gtk_widget_get_native(widget.gobj());
    if (!native)
        return std::nullopt;
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t out;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &in, &out))
        return std::nullopt;
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    return std::make_pair(out.x + dx, out.y + dy);
}

namespace {

// A window GTK calls visible may not be on the X server's screen yet: a pointer sent to it
// then lands on the window beneath. Waits for the map and one painted frame.
bool waitUntilOnScreen(GdkSurface *surface)
{
    return runMainLoopUntil([&] { return gdk_surface_get_mapped(surface) != FALSE; }) && drawFrame(surface);
}

// Where a widget sits on its surface, and the surface's size.
struct Placement {
    int surfaceWidth = 0, surfaceHeight = 0;
    double x = 0, y = 0;
    int width = 0, height = 0;
    bool operator==(const Placement &) const = default;
};

// The last press sent, by window (X identifier) and place.
struct Press {
    std::string xid;
    double x = 0, y = 0;
    gint64 at = 0;
} lastPress;

// What the last click met (ClickWitness), for a failure's message.
std::string lastClick;

// A press where the last one was, within the double-click time, would make a double-click of
// the two: the time runs out first.
void keepApartFromLastPress(GtkWidget *widget, const std::string &xid, double x, double y)
{
    int doubleClickTime = 0, doubleClickDistance = 0;
    g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &doubleClickTime,
                 "gtk-double-click-distance", &doubleClickDistance, nullptr);
    if (lastPress.xid != xid || std::abs(lastPress.x - x) > doubleClickDistance ||
        std::abs(lastPress.y - y) > doubleClickDistance)
        return;
    const gint64 open = lastPress.at + (doubleClickTime + 100) * G_GINT64_CONSTANT(1000);
    runMainLoopUntil([&] { return g_get_monotonic_time() >= open; });
}

// Whether the pointer is at (x, y) of the surface's X window: a window that moved after the
// pointer went to it (re-centred as it took its size) has left the pointer elsewhere.
bool pointerAt(GdkSurface *surface, double x, double y)
{
    Display *display = GDK_SURFACE_XDISPLAY(surface);
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    return XQueryPointer(display, GDK_SURFACE_XID(surface), &root, &child, &rootX, &rootY, &windowX, &windowY,
                         &mask) &&
           std::abs(windowX - int(x)) <= 1 && std::abs(windowY - int(y)) <= 1;
}

} // namespace

std::optional<std::pair<double, double>> WindowDriver::settledPoint(Gtk::Widget &widget, double x, double y)
{
    auto *native = gtk_widget_get_native(widget.gobj());
    GdkSurface *surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface) || !waitUntilOnScreen(surface))
        return std::nullopt;
    // A window still growing to its content, or a row still being laid out, moves the widget:
    // its place counts once two drawn frames in a row show it at the same place.
    const auto placement = [&]() -> std::optional<Placement> {
        if (!widget.get_mapped() || widget.get_width() <= 0)
            return std::nullopt;
        const auto point = surfacePoint(widget, x, y);
        if (!point)
            return std::nullopt;
        return Placement{gdk_surface_get_width(surface), gdk_surface_get_height(surface), point->first,
                         point->second, widget.get_width(), widget.get_height()};
    };
    std::optional<Placement> before = placement();
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(patience * 1e6);
    while (g_get_monotonic_time() < deadline) {
        if (!drawFrame(surface))
            return std::nullopt;
        const auto now = placement();
        if (now && before == now)
            return std::make_pair(now->x, now->y);
        before = now;
    }
    return std::nullopt;
}

bool WindowDriver::clickAt(double x, double y, int clicks)
{
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window_.gobj()));
    return surface && GDK_IS_X11_SURFACE(surface) && waitUntilOnScreen(surface) &&
           sendClicks(window_, x, y, clicks);
}

bool WindowDriver::sendClicks(Gtk::Widget &on, double x, double y, int clicks)
{
    // A popover is a surface of its own: the pointer goes to its place on that surface.
    GtkWidget *native = GTK_WIDGET(gtk_widget_get_native(on.gobj()));
    GdkSurface *surface = native ? gtk_native_get_surface(GTK_NATIVE(native)) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return false;
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(surface));
    lastClick = "not sent";
    GtkSettings *settings = gtk_widget_get_settings(native);
    int doubleClickTime = 0;
    g_object_get(settings, "gtk-double-click-time", &doubleClickTime, nullptr);
    keepApartFromLastPress(native, xid, x, y);
    // The X server first takes in all the window asked of it: a grab a closed popover let go,
    // still in Xlib's buffer, would take the press for the popover's hidden window.
    XSync(GDK_SURFACE_XDISPLAY(surface), False);
    // The pointer rests on the spot before the press, as a hand's does: should the window move
    // from under it on its way, it goes to the spot's new place.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(patience * 1e6);
    do {
        if (runWhileLooping({"xdotool", "mousemove", "--window", xid, std::to_string(int(x)),
                             std::to_string(int(y))}) != 0 ||
            g_get_monotonic_time() >= deadline)
            return false;
    } while (!pointerAt(surface, x, y));
    // The clicks of a double-click count as one gesture only within the double-click time,
    // which a loaded machine can stretch between them: it is generous until the window has
    // taken in every press.
    ClickWitness witness(on.gobj());
    if (clicks > 1)
        g_object_set(settings, "gtk-double-click-time", 5000, nullptr);
    XSync(GDK_SURFACE_XDISPLAY(surface), False);
    // Each press is held until GDK has taken it in, as a hand holds the button for a moment: a
    // release the X server already knows of when the window looks at the pointer between the
    // two (GTK does so for the frame after a change under the pointer) reads as a button let go
    // elsewhere, and the press's gestures are dropped.
    bool clicked = true;
    {
        const PressesTakenIn presses;
        for (int click = 1; clicked && click <= clicks; ++click) {
            if (click > 1)
                runMainLoopFor(0.06);
            clicked = runWhileLooping({"xdotool", "mousedown", "1"}) == 0;
            const gint64 giveUp = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
            runMainLoopUntil([&] { return presses.count() >= click || g_get_monotonic_time() >= giveUp; });
            runMainLoopFor(0.03);
            clicked = runWhileLooping({"xdotool", "mouseup", "1"}) == 0 && clicked;
        }
    }
    // The releases are on their way once xdotool has ended (it waits for the X server): the
    // loop takes in what has come. A double-click waits for both; a single click's release may
    // go to a popover's grab rather than this window, so it is only told of when it has not come.
    runMainLoopFor(0.2);
    const bool answered =
        clicked && (clicks == 1 || runMainLoopUntil([&] { return witness.releases() >= clicks; }));
    const int released = witness.releases();
    lastClick = "at (" + std::to_string(int(x)) + ", " + std::to_string(int(y)) + "):" +
                (witness.story().empty() ? std::string(" nothing reached the window") : witness.story());
    if (clicks > 1)
        g_object_set(settings, "gtk-double-click-time", doubleClickTime, nullptr);
    if (clicked && released < clicks)
        std::fprintf(stderr, "click: %d of %d releases had reached the window at (%d, %d)\n", released, clicks,
                     int(x), int(y));
    if (!answered)
        return false;
    lastPress = {xid, x, y, g_get_monotonic_time()};
    return true;
}

bool WindowDriver::clickWidget(Gtk::Widget &widget, int clicks)
{
    const auto point = settledPoint(widget, widget.get_width() / 2.0, widget.get_height() / 2.0);
    return point && sendClicks(widget, point->first, point->second, clicks);
}

bool WindowDriver::scrollWheel(Gtk::Widget &widget, int notches, int delayMs)
{
    const auto point = settledPoint(widget, widget.get_width() / 2.0, widget.get_height() / 2.0);
    GtkWidget *native = GTK_WIDGET(gtk_widget_get_native(widget.gobj()));
    GdkSurface *surface = native ? gtk_native_get_surface(GTK_NATIVE(native)) : nullptr;
    if (!point || !surface || !GDK_IS_X11_SURFACE(surface) || notches == 0)
        return false;
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(surface));
    if (runWhileLooping({"xdotool", "mousemove", "--window", xid, std::to_string(int(point->first)),
                         std::to_string(int(point->second))}) != 0)
        return false;
    // X11 wheels are buttons 4 (up) and 5 (down).
    return runWhileLooping({"xdotool", "click", "--repeat", std::to_string(std::abs(notches)), "--delay",
                            std::to_string(delayMs), notches > 0 ? "5" : "4"}) == 0;
}

const std::string &WindowDriver::lastClickStory()
{
    return lastClick;
}

bool WindowDriver::click(Gtk::Widget &widget)
{
    return clickWidget(widget, 1);
}

bool WindowDriver::doubleClick(Gtk::Widget &widget)
{
    return clickWidget(widget, 2);
}

namespace {

std::optional<std::string> windowXID(Gtk::Widget &widget)
{
    auto *native = gtk_widget_get_native(widget.gobj());
    GdkSurface *surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    return std::to_string(gdk_x11_surface_get_xid(surface));
}

} // namespace

std::optional<std::uint32_t> WindowDriver::colourOnScreen(Gtk::Widget &widget, double x, double y)
{
    const auto point = surfacePoint(widget, x, y);
    const auto xid = windowXID(widget);
    if (!point || !xid)
        return std::nullopt;
    XSync(gdk_x11_display_get_xdisplay(widget.get_display()->gobj()), False);
    const auto picture = WindowPicture::capture(*xid);
    const int px = int(point->first), py = int(point->second);
    if (!picture || px < 0 || py < 0 || px >= picture->width || py >= picture->height)
        return std::nullopt;
    return picture->at(px, py);
}

namespace {

bool moveTo(const std::string &xid, double x, double y)
{
    return runWhileLooping({"xdotool", "mousemove", "--window", xid, std::to_string(int(x)),
                            std::to_string(int(y))}) == 0;
}

// The drag source on the widget or on one of its ancestors.
GtkDragSource *dragSourceOf(GtkWidget *widget)
{
    for (; widget; widget = gtk_widget_get_parent(widget)) {
        GListModel *controllers = gtk_widget_observe_controllers(widget);
        GtkDragSource *found = nullptr;
        for (guint i = 0; !found && i < g_list_model_get_n_items(controllers); ++i) {
            GObject *controller = G_OBJECT(g_list_model_get_item(controllers, i));
            if (GTK_IS_DRAG_SOURCE(controller))
                found = GTK_DRAG_SOURCE(controller);
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        if (found)
            return found;
    }
    return nullptr;
}

// A drop target on the widget or on one of its ancestors takes the drag over it.
bool dropActiveAt(GtkWidget *widget)
{
    for (; widget; widget = gtk_widget_get_parent(widget))
        if (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_DROP_ACTIVE)
            return true;
    return false;
}

// Waits for the condition; meanwhile the pointer trembles by a pixel now and then, as a
// hand's does, for a drag that began after the last move to hear where it is.
bool waitWhileHovering(const std::string &xid, double x, double y, const std::function<bool()> &condition)
{
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(patience * 1e6);
    for (int nudge = 0; g_get_monotonic_time() < deadline; ++nudge) {
        const gint64 still = g_get_monotonic_time() + 500000;
        runMainLoopUntil([&] { return condition() || g_get_monotonic_time() >= still; });
        if (condition())
            return true;
        moveTo(xid, x + nudge % 2, y);
    }
    return condition();
}

} // namespace

bool WindowDriver::drag(Gtk::Widget &from, double fromX, double fromY, Gtk::Widget &to, double toX,
                        double toY, const std::function<bool()> &over)
{
    // Both windows on the screen and both widgets at rest first, or the pointer lands on
    // what lies beneath them or beside them.
    const auto source = windowXID(from), target = windowXID(to);
    const auto start = settledPoint(from, fromX, fromY), end = settledPoint(to, toX, toY);
    GtkDragSource *dragSource = dragSourceOf(GTK_WIDGET(from.gobj()));
    if (!source || !target || !start || !end || !dragSource) {
        std::fprintf(stderr, "drag: the widgets are not on screen, or nothing can be dragged from there\n");
        return false;
    }
    keepApartFromLastPress(GTK_WIDGET(from.gobj()), *source, start->first, start->second);
    if (!moveTo(*source, start->first, start->second) || runWhileLooping({"xdotool", "mousedown", "1"}) != 0)
        return false;
    lastPress = {*source, start->first, start->second, g_get_monotonic_time()};
    // Past the drag threshold in small steps, as a hand would, until the drag has begun.
    for (int step = 1; step <= 4; ++step)
        moveTo(*source, start->first + 4 * step, start->second + 3 * step);
    bool begun = waitWhileHovering(*source, start->first + 16, start->second + 12,
                                   [&] { return gtk_drag_source_get_drag(dragSource) != nullptr; });
    for (int step = 4; begun && step >= 0; --step)
        moveTo(*target, end->first + 3 * step, end->second + 2 * step);
    const bool arrived =
        begun && waitWhileHovering(*target, end->first, end->second, [&] {
            return over ? over() : dropActiveAt(GTK_WIDGET(to.gobj()));
        });
    const bool released = runWhileLooping({"xdotool", "mouseup", "1"}) == 0;
    // The drop is done once the source's drag has ended.
    const bool ended = runMainLoopUntil([&] { return gtk_drag_source_get_drag(dragSource) == nullptr; });
    if (!begun || !arrived || !ended)
        std::fprintf(stderr, "drag: %s\n",
                     !begun ? "no drag began" : !arrived ? "the drag never came over the target" : "the drag never ended");
    return arrived && released && ended;
}

bool WindowDriver::clickElement(Platform::WebView &view, const std::string &selector)
{
    const std::string script =
        "(function(){var e=document.querySelector(" + nlohmann::json(selector).dump() +
        ");if(!e)return null;e.scrollIntoView({block:'center'});"
        "var r=e.getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()";
    std::optional<std::string> answer;
    bool done = false;
    view.evaluateJavaScript(
        script, [&](const std::optional<std::string> &json, const std::optional<Platform::Error> &) {
            answer = json;
            done = true;
        });
    if (!runMainLoopUntil([&] { return done; }) || !answer)
        return false;
    const auto point = nlohmann::json::parse(*answer, nullptr, false);
    if (!point.is_array() || point.size() != 2)
        return false;
    const auto at = surfacePoint(view.widget(), point[0].get<double>(), point[1].get<double>());
    return at && clickAt(at->first, at->second);
}

bool WindowDriver::clickField(Platform::WebView &view, const std::string &selector)
{
    if (!clickElement(view, selector))
        return false;
    // The web process takes pointer and key events through separate queues: on a loaded
    // machine keys typed now could reach the page before the click and go nowhere.
    const std::string script = "(function(){var e=document.activeElement;return !!e&&e.matches(" +
                               nlohmann::json(selector).dump() + ");})()";
    const auto focused = [&] {
        std::optional<std::string> answer;
        bool done = false;
        view.evaluateJavaScript(script, [&](const std::optional<std::string> &json,
                                            const std::optional<Platform::Error> &) {
            answer = json;
            done = true;
        });
        auto *focus = gtk_root_get_focus(gtk_widget_get_root(view.widget().gobj()));
        const bool keyboardInView =
            focus && (focus == view.widget().gobj() || gtk_widget_is_ancestor(focus, view.widget().gobj()));
        return runMainLoopUntil([&] { return done; }) && keyboardInView && answer == "true";
    };
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(patience * 1e6);
    while (!focused()) {
        if (g_get_monotonic_time() >= deadline)
            return false;
        runMainLoopFor(0.05);
    }
    return true;
}

bool WindowDriver::type(const std::string &text, bool enter)
{
    if (!text.empty() && runWhileLooping({"xdotool", "type", "--delay", "40", text}) != 0)
        return false;
    if (enter && runWhileLooping({"xdotool", "key", "Return"}) != 0)
        return false;
    runMainLoopFor(0.2);
    return true;
}

bool WindowDriver::key(const std::string &keys)
{
    if (runWhileLooping({"xdotool", "key", keys}) != 0)
        return false;
    runMainLoopFor(0.2);
    return true;
}

bool WindowDriver::closeByWindowManager()
{
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window_.gobj()));
    if (!surface || !GDK_IS_X11_SURFACE(surface) || !waitUntilOnScreen(surface))
        return false;
    const bool sent = closeByWindowManager(gdk_x11_surface_get_xid(surface));
    runMainLoopFor(0.2);
    return sent;
}

bool WindowDriver::closeByWindowManager(unsigned long xid)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, xid, False, NoEventMask, &event) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

bool WindowDriver::saveScreenPNG(const std::string &path)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const auto root = std::to_string(DefaultRootWindow(display));
    XCloseDisplay(display);
    const auto picture = WindowPicture::capture(root);
    return picture && WindowPicture::savePNG(*picture, path);
}

std::string WindowDriver::windowsOnScreen(const std::string &screenPath)
{
    std::string shown;
    for (Gtk::Window *window : Gtk::Window::list_toplevels()) {
        if (!window->get_visible())
            continue;
        if (auto *alert = dynamic_cast<Gtk::MessageDialog *>(window))
            shown += "alert \"" + alert->property_text().get_value() + "\"";
        else
            shown += std::string(G_OBJECT_TYPE_NAME(window->gobj())) + " \"" + window->get_title() + "\"";
        shown += std::string(window->get_modal() ? " (modal)" : "") + (window->is_active() ? " (active)" : "") + "; ";
    }
    saveScreenPNG(screenPath);
    return (shown.empty() ? "no window" : shown) + " (screen in " + screenPath + ")";
}

bool WindowDriver::savePNG(const std::string &path)
{
    const int width = window_.get_width(), height = window_.get_height();
    GtkNative *native = GTK_NATIVE(window_.gobj());
    GskRenderer *renderer = gtk_native_get_renderer(native);
    if (width <= 0 || height <= 0 || !renderer)
        return false;
    GskRenderNode *node = drawnWidgetNode(GTK_WIDGET(window_.gobj()));
    bool saved = false;
    if (node) {
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture *texture = gsk_renderer_render_texture(renderer, node, &bounds);
        saved = texture && gdk_texture_save_to_png(texture, path.c_str());
        if (texture)
            g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    return saved;
}

} // namespace OrvelleTest
