#include "Platform/UI/ContentFrameWatch.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <utility>

namespace Platform {

ContentFrameWatch::ContentFrameWatch(Gtk::Widget &child)
    : Glib::ObjectBase("PlatformContentFrameWatch"), Gtk::Box(Gtk::Orientation::VERTICAL), child_(child)
{
    set_hexpand(true);
    set_vexpand(true);
    append(child_);
}

ContentFrameWatch::~ContentFrameWatch()
{
    *alive_ = false;
    if (paintClock_) {
        g_signal_handler_disconnect(paintClock_, paintHandler_);
        g_object_unref(paintClock_);
    }
}

namespace {

// Whether 32-bit pixels hold anything but one flat colour.
bool showsMoreThanOneColour(const unsigned char *data, int width, int height, int stride)
{
    if (!data || width <= 0 || height <= 0)
        return false;
    const guint32 first = *reinterpret_cast<const guint32 *>(data);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const guint32 *>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width; ++x)
            if (row[x] != first)
                return true;
    }
    return false;
}

} // namespace

bool ContentFrameWatch::drawsPicture(GskRenderNode *node)
{
    if (!node)
        return false;
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    if (bounds.size.width < 1 || bounds.size.height < 1)
        return false;
    // Drawn small: enough to tell a page from its blank background, at a few milliseconds.
    const double scale = std::min(1.0, 256.0 / std::max(bounds.size.width, bounds.size.height));
    const int width = std::max(1, int(bounds.size.width * scale));
    const int height = std::max(1, int(bounds.size.height * scale));
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t *context = cairo_create(surface);
    cairo_scale(context, scale, scale);
    cairo_translate(context, -bounds.origin.x, -bounds.origin.y);
    gsk_render_node_draw(node, context);
    cairo_destroy(context);
    cairo_surface_flush(surface);
    // Inside its edges, where drawing it small blends the border with nothing.
    constexpr int edge = 2;
    const int stride = cairo_image_surface_get_stride(surface);
    const bool picture =
        width > 2 * edge && height > 2 * edge &&
        showsMoreThanOneColour(cairo_image_surface_get_data(surface) + edge * stride + edge * 4, width - 2 * edge,
                               height - 2 * edge, stride);
    cairo_surface_destroy(surface);
    return picture;
}

void ContentFrameWatch::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    if (pageDrawn_) {
        Gtk::Box::snapshot_vfunc(snapshot);
        return;
    }
    // The child drawn apart, so that its drawing can be looked at before it joins the frame.
    GtkSnapshot *own = gtk_snapshot_new();
    gtk_widget_snapshot_child(GTK_WIDGET(gobj()), child_.gobj(), own);
    GskRenderNode *node = gtk_snapshot_free_to_node(own);
    if (!node)
        return;
    if (drawsPicture(node)) {
        pageDrawn_ = true;
        if (!waiting_.empty())
            runAfterPaint();
    }
    gtk_snapshot_append_node(snapshot->gobj(), node);
    gsk_render_node_unref(node);
}

void ContentFrameWatch::noteNewPage()
{
    // Looking at each frame costs a small drawing of the page: only while someone may wait.
    if (watching_)
        pageDrawn_ = false;
}

void ContentFrameWatch::stopWatching()
{
    watching_ = false;
    pageDrawn_ = true;
}

void ContentFrameWatch::afterPageShown(std::function<void()> then, double longest)
{
    const unsigned number = nextWait_++;
    waiting_.emplace_back(number, std::move(then));
    if (pageDrawn_) {
        runAfterPaint();
        queue_draw();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    MainQueue::after(longest, [this, alive, number] {
        if (alive.expired())
            return;
        // A page that shows nothing of its own: its frames are looked at no longer.
        pageDrawn_ = true;
        runWaiting(number);
    });
}

void ContentFrameWatch::runAfterPaint()
{
    GdkFrameClock *clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
    if (!clock || !get_mapped()) {
        std::weak_ptr<bool> alive = alive_;
        MainQueue::async([this, alive] {
            if (!alive.expired())
                runWaiting();
        });
        return;
    }
    if (paintClock_)
        return;
    paintClock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    paintHandler_ = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](ContentFrameWatch *watch) { watch->painted(); }), this);
}

void ContentFrameWatch::painted()
{
    g_signal_handler_disconnect(paintClock_, paintHandler_);
    g_object_unref(std::exchange(paintClock_, nullptr));
    paintHandler_ = 0;
    // Not inside the frame: the work held back may take long.
    std::weak_ptr<bool> alive = alive_;
    MainQueue::async([this, alive] {
        if (!alive.expired())
            runWaiting();
    });
}

void ContentFrameWatch::runWaiting(std::optional<unsigned> only)
{
    std::vector<std::function<void()>> due;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (only && it->first != *only) {
            ++it;
            continue;
        }
        due.push_back(std::move(it->second));
        it = waiting_.erase(it);
    }
    for (auto &then : due)
        if (then)
            then();
}

} // namespace Platform
