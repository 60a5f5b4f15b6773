/*
 * Drives a GTK window on an X server with real pointer and keyboard events sent by xdotool. Widget
 * and page positions are turned into surface coordinates, the window is waited for where a click
 * needs it, and the xdotool commands follow. Each command runs while the main loop turns, because
 * the window under test lives in this same process and must handle the events. Short runs of the
 * loop after the commands let their effects arrive before the caller looks.
 */
#include "tests/support/WindowDriver.hpp"

#include "Platform/Web/WebView.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtkmm.h>
#include <nlohmann/json.hpp>
// After gtkmm: Xlib's macros clash with its names.
#include <gdk/x11/gdkx.h>
#include <vector>

namespace OrvelleTest {

// Answers the exit status, or -1 when the program could not start or ended by a signal. Waiting is
// asynchronous so that GTK goes on handling events meanwhile.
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
    // On a timeout the process is killed and the loop runs again, so that the callback can still
    // set `done` while it exists and the exit status can be read.
    if (!runMainLoopUntil([&] { return done; }, timeoutSeconds)) {
        g_subprocess_force_exit(process);
        runMainLoopUntil([&] { return done; }, 5);
    }
    const int status = g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
    g_object_unref(process);
    return status;
}

// Goes from the widget to its native and from there to the surface, whose origin can lie further
// out because of the window's shadow. With a widget at (40, 60) and a transform of (12, 12), its
// point (10, 10) becomes (62, 82). Empty when the widget is in no window.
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
    // Being mapped is required, but a frame that does not come within five seconds is not a
    // failure.
    if (!runMainLoopUntil([&] { return gdk_surface_get_mapped(surface) != FALSE; }, 10))
        return false;
    GdkFrameClock *clock = gdk_surface_get_frame_clock(surface);
    if (!clock)
        return true;
    bool painted = false;
    const gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](bool *flag) { *flag = true; }), &painted);
    gdk_surface_queue_render(surface);
    runMainLoopUntil([&] { return painted; }, 5);
    // The handler points at the local flag, so it must go before this returns.
    g_signal_handler_disconnect(clock, handler);
    return true;
}

} // namespace

// Takes surface coordinates of the driven window, as surfacePoint gives them. The X11 check comes
// first because sendClicks asks for the window's X id without checking again.
bool WindowDriver::clickAt(double x, double y, int clicks)
{
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window_.gobj()));
    return surface && GDK_IS_X11_SURFACE(surface) && waitUntilOnScreen(surface) && sendClicks(x, y, clicks);
}

bool WindowDriver::sendClicks(double x, double y, int clicks)
{
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window_.gobj()));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(surface));
    if (runWhileLooping(
            {"xdotool", "mousemove", "--window", xid, std::to_string(int(x)), std::to_string(int(y))}) != 0)
        return false;
    // Lets GTK see the pointer arrive before the button goes down.
    runMainLoopFor(0.1);
    const bool clicked =
        runWhileLooping({"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "60", "1"}) == 0;
    runMainLoopFor(0.2);
    return clicked;
}

bool WindowDriver::clickWidget(Gtk::Widget &widget, int clicks)
{
    // Its place is known only once the window is drawn and the widget laid out.
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window_.gobj()));
    if (!surface || !GDK_IS_X11_SURFACE(surface) || !waitUntilOnScreen(surface) ||
        !runMainLoopUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, 10))
        return false;
    // Aims at the centre: an 80 by 30 widget whose corner is at (100, 50) is clicked at (140, 65).
    const auto point = surfacePoint(widget, widget.get_width() / 2.0, widget.get_height() / 2.0);
    return point && sendClicks(point->first, point->second, clicks);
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

bool moveTo(const std::string &xid, double x, double y)
{
    const bool moved = runWhileLooping({"xdotool", "mousemove", "--window", xid, std::to_string(int(x)),
                                        std::to_string(int(y))}) == 0;
    runMainLoopFor(0.08);
    return moved;
}

} // namespace

// The two widgets may be in different windows, so each end is addressed by its own window's id.
// Neither window is waited for here: both must already be on screen and laid out. Both points are
// worked out before the button goes down.
bool WindowDriver::drag(Gtk::Widget &from, double fromX, double fromY, Gtk::Widget &to, double toX,
                        double toY, const std::function<void()> &whileOver)
{
    const auto source = windowXID(from), target = windowXID(to);
    const auto start = surfacePoint(from, fromX, fromY), end = surfacePoint(to, toX, toY);
    if (!source || !target || !start || !end || !moveTo(*source, start->first, start->second))
        return false;
    if (runWhileLooping({"xdotool", "mousedown", "1"}) != 0)
        return false;
    runMainLoopFor(0.2);
    // Past the drag threshold in small steps, as a hand would.
    for (int step = 1; step <= 4; ++step)
        moveTo(*source, start->first + 4 * step, start->second + 3 * step);
    // Comes in from (12, 8) beside the target and ends exactly on it, so the target sees several
    // motions and not one jump.
    for (int step = 4; step >= 0; --step)
        moveTo(*target, end->first + 3 * step, end->second + 2 * step);
    runMainLoopFor(0.5);
    // The button is still down here, so the callback can look at what the target shows during the
    // drag.
    if (whileOver)
        whileOver();
    const bool released = runWhileLooping({"xdotool", "mouseup", "1"}) == 0;
    runMainLoopFor(0.5);
    return released;
}

// The page scrolls the element to the middle of the view and then measures it, so the centre it
// answers is where the element now lies. That point is taken as the view widget's coordinates and
// clicked in the driven window, which must therefore hold the view.
bool WindowDriver::clickElement(Platform::WebView &view, const std::string &selector)
{
    // Dumping the selector as JSON makes it a quoted script string, so quotes inside it, as in
    // a[href="x"], do not end it early.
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
    if (!runMainLoopUntil([&] { return done; }, 10) || !answer)
        return false;
    // Parses without exceptions: bad JSON, like the null for an element not found, is no array and
    // ends in false.
    const auto point = nlohmann::json::parse(*answer, nullptr, false);
    if (!point.is_array() || point.size() != 2)
        return false;
    const auto at = surfacePoint(view.widget(), point[0].get<double>(), point[1].get<double>());
    return at && clickAt(at->first, at->second);
}

// The keys go to whichever window has the focus. Empty text skips the typing, so type("", true)
// presses Return alone.
bool WindowDriver::type(const std::string &text, bool enter)
{
    if (!text.empty() && runWhileLooping({"xdotool", "type", "--delay", "40", text}) != 0)
        return false;
    if (enter && runWhileLooping({"xdotool", "key", "Return"}) != 0)
        return false;
    runMainLoopFor(0.2);
    return true;
}

// Takes xdotool's key names, with combinations joined by a plus as in ctrl+a.
bool WindowDriver::key(const std::string &keys)
{
    if (runWhileLooping({"xdotool", "key", keys}) != 0)
        return false;
    runMainLoopFor(0.2);
    return true;
}

bool WindowDriver::savePNG(const std::string &path)
{
    const int width = window_.get_width(), height = window_.get_height();
    GtkNative *native = GTK_NATIVE(window_.gobj());
    GskRenderer *renderer = gtk_native_get_renderer(native);
    if (width <= 0 || height <= 0 || !renderer)
        return false;
    GdkPaintable *paintable = gtk_widget_paintable_new(GTK_WIDGET(window_.gobj()));
    GtkSnapshot *snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node) {
        // Fixes the picture to the window's own size, cutting off what is drawn outside it. The
        // folder in `path` must exist already.
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture *texture = gsk_renderer_render_texture(renderer, node, &bounds);
        saved = texture && gdk_texture_save_to_png(texture, path.c_str());
        if (texture)
            g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return saved;
}

} // namespace OrvelleTest
