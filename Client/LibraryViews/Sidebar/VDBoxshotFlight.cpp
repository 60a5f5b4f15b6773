/*
 * Animates one picture on an overlay, from the pointer to a target widget, in the overlay's own
 * coordinates. fly ends the previous flight, works out both end frames and starts a tick callback,
 * which places the picture on each frame until the time is up and then calls `landed`. A nonzero
 * `tick_` means a flight is on; stop and the landing both clear it.
 */
#include "Client/LibraryViews/Sidebar/VDBoxshotFlight.hpp"

#include <algorithm>
#include <gdk/gdk.h>

namespace {

struct Frame {
    double x, y, width, height;
};

// Moves and shrinks in equal steps: {300, 150, 200, 300} to {96, 496, 8, 8} at t = 0.5 gives {198,
// 323, 104, 154}.
Frame between(const Frame &from, const Frame &to, double t)
{
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
            from.width + (to.width - from.width) * t, from.height + (to.height - from.height) * t};
}

} // namespace

VDBoxshotFlight::VDBoxshotFlight(Gtk::Window &window) : window_(window)
{
    // Clicks pass through the picture. With start alignment on both axes, the margins set in place
    // act as its x and y.
    picture_.set_can_target(false);
    picture_.set_can_shrink(true);
    picture_.set_halign(Gtk::Align::START);
    picture_.set_valign(Gtk::Align::START);
    picture_.set_visible(false);
    overlay_.add_overlay(picture_);
    // Now, while the window is being built: moving a shown window's content would unmap and
    // remake everything in it (the sidebar's rows among them).
    install();
}

VDBoxshotFlight::~VDBoxshotFlight()
{
    stop();
    // The window keeps its content after this overlay goes.
    if (content_ && window_.get_child() == &overlay_) {
        overlay_.unset_child();
        window_.set_child(*content_);
    }
}

bool VDBoxshotFlight::install()
{
    if (content_)
        return window_.get_child() == &overlay_;
    auto *content = window_.get_child();
    if (!content)
        return false;
    // The content stays owned by whoever made it: a reference carries it across.
    g_object_ref(content->gobj());
    window_.unset_child();
    overlay_.set_child(*content);
    g_object_unref(content->gobj());
    window_.set_child(overlay_);
    content_ = content;
    return true;
}

void VDBoxshotFlight::place(double x, double y, double width, double height)
{
    // GTK margins can't be negative, so a frame past the left or top edge is held at the edge; the
    // size never falls below 1.
    picture_.set_margin_start(std::max(0, static_cast<int>(x)));
    picture_.set_margin_top(std::max(0, static_cast<int>(y)));
    picture_.set_size_request(std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(height)));
}

bool VDBoxshotFlight::fly(const Glib::RefPtr<Gdk::Texture> &picture, Gtk::Widget &target,
                          std::function<void()> landed)
{
    stop();
    // An unmapped target has no place to fly to. install is tried again in case the window had no
    // content at construction.
    if (!picture || !target.get_mapped() || !install())
        return false;
    // The pointer's place in the window's surface, then in the overlay.
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window_.gobj()));
    auto *seat = surface ? gdk_display_get_default_seat(gdk_surface_get_display(surface)) : nullptr;
    auto *pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double px = 0, py = 0;
    if (!pointer || !gdk_surface_get_device_position(surface, pointer, &px, &py, nullptr))
        return false;
    double dx = 0, dy = 0;
    // The surface can be larger than the window widget, for example by its shadow: with an offset
    // of 20, a pointer at 500 is at 480 in the window.
    gtk_native_get_surface_transform(GTK_NATIVE(window_.gobj()), &dx, &dy);
    graphene_point_t inWindow = GRAPHENE_POINT_INIT(float(px - dx), float(py - dy)), start{0, 0};
    graphene_point_t middle =
        GRAPHENE_POINT_INIT(float(target.get_width() / 2.0), float(target.get_height() / 2.0));
    graphene_point_t end{0, 0};
    if (!gtk_widget_compute_point(GTK_WIDGET(window_.gobj()), GTK_WIDGET(overlay_.gobj()), &inWindow,
                                  &start) ||
        !gtk_widget_compute_point(target.gobj(), GTK_WIDGET(overlay_.gobj()), &middle, &end))
        return false;
    const double width = picture->get_intrinsic_width(), height = picture->get_intrinsic_height();
    const Frame from{start.x - width / 2, start.y - height / 2, width, height};
    const Frame to{end.x - 4.0, end.y - 4.0, 8, 8};
    picture_.set_paintable(picture);
    place(from.x, from.y, from.width, from.height);
    picture_.set_visible(true);
    // Shared because the callback can't change its own captured copies; -1 means no frame has come
    // yet, so time starts with the first one.
    auto began = std::make_shared<std::int64_t>(-1);
    tick_ = overlay_.add_tick_callback(
        [this, from, to, began, landed = std::move(landed)](const Glib::RefPtr<Gdk::FrameClock> &clock) {
            const auto now = clock->get_frame_time();
            if (*began < 0)
                *began = now;
            // Frame time is in microseconds: 125000 after the start gives t = 0.25, and the cap
            // makes the last frame land exactly on `to`.
            const double t = std::min(1.0, static_cast<double>(now - *began) / (duration * 1e6));
            const auto frame = between(from, to, t);
            place(frame.x, frame.y, frame.width, frame.height);
            if (t < 1)
                return true;
            // Cleared before `landed` runs, so that may start a new flight without removing this
            // callback; returning false removes it.
            tick_ = 0;
            picture_.set_visible(false);
            if (landed)
                landed();
            return false;
        });
    return true;
}

void VDBoxshotFlight::stop()
{
    if (tick_) {
        overlay_.remove_tick_callback(tick_);
        tick_ = 0;
    }
    picture_.set_visible(false);
}
