/*
 * Records what becomes of a simulated click, so that a failed test can say where it went.
 * ClickWitness hangs two controllers on the target's window, one for raw events and one for GTK's
 * click gesture, and both append to a single story in the order things happen. PressesTakenIn
 * works across the process instead, through signal emission hooks. Both hand GLib raw pointers to
 * themselves or their counter, so their destructors must unhook before the memory goes.
 */
#include "tests/WindowDriver/ClickWitness.hpp"

#include <string>

namespace OrvelleTest {

namespace {

// The main loop's source running now, by name where it has one.
std::string currentSource()
{
    // Null when no source is being dispatched.
    GSource *source = g_main_current_source();
    const char *name = source ? g_source_get_name(source) : nullptr;
    return source ? (name ? name : "an unnamed source") : "no source";
}

// A widget counts as within itself, and a null widget is within nothing, so callers may pass a
// pick that found nothing.
bool within(GtkWidget *widget, GtkWidget *ancestor)
{
    for (; widget; widget = gtk_widget_get_parent(widget))
        if (widget == ancestor)
            return true;
    return false;
}

} // namespace

ClickWitness::ClickWitness(GtkWidget *target)
    : target_(target), native_(GTK_WIDGET(gtk_widget_get_native(target))),
      events_(gtk_event_controller_legacy_new()), clicks_(gtk_gesture_click_new())
{
    // Held: a click may close the window it lands on.
    g_object_ref(native_);
    // Adding a controller to a widget gives away the reference it was created with. These extra
    // ones keep both pointers valid for the destructor even if the window has dropped its
    // controllers.
    g_object_ref(events_);
    g_object_ref(clicks_);
    // The capture phase runs from the window down, so the event is noted before a widget below can
    // stop it.
    gtk_event_controller_set_propagation_phase(events_, GTK_PHASE_CAPTURE);
    g_signal_connect(events_, "event", G_CALLBACK(+[](GtkEventControllerLegacy *, GdkEvent *event, ClickWitness *self) {
                         const auto type = gdk_event_get_event_type(event);
                         if (type == GDK_BUTTON_RELEASE)
                             ++self->releases_;
                         if (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE)
                             self->tell(type == GDK_BUTTON_PRESS ? "press" : "release", event);
                         // FALSE lets the event travel on; TRUE would swallow the click under
                         // test.
                         return FALSE;
                     }),
                     this);
    gtk_widget_add_controller(native_, events_);

    // The window's own look at the gesture: a single click taken for a second one, or a
    // press dropped before its release, clicks nothing.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(clicks_), 0);
    // Button 0 above means any button. Capture lets this gesture see the press ahead of those on
    // the widgets below.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(clicks_), GTK_PHASE_CAPTURE);
    // Serves both signals, so an ordinary single click adds "n=1" twice, at press and at release.
    const auto count = +[](GtkGestureClick *, int presses, double, double, ClickWitness *self) {
        self->story_ += " n=" + std::to_string(presses);
    };
    g_signal_connect(clicks_, "pressed", G_CALLBACK(count), this);
    g_signal_connect(clicks_, "released", G_CALLBACK(count), this);
    // Runs inside the cancelling call, while the source responsible is still the current one.
    g_signal_connect(clicks_, "cancel", G_CALLBACK(+[](GtkGesture *, GdkEventSequence *, ClickWitness *self) {
                         self->story_ += " dropped in " + currentSource() + " (" + self->holders() + ")";
                     }),
                     this);
    gtk_widget_add_controller(native_, GTK_EVENT_CONTROLLER(clicks_));
}

// The controllers call back with a raw pointer to this object, so any still attached must come off
// the window here.
ClickWitness::~ClickWitness()
{
    // A click that closed its window (an alert's button) took the watchers with the window.
    for (GtkEventController *watcher : {events_, GTK_EVENT_CONTROLLER(clicks_)})
        if (gtk_event_controller_get_widget(watcher) == native_)
            gtk_widget_remove_controller(native_, watcher);
    g_object_unref(events_);
    g_object_unref(clicks_);
    g_object_unref(native_);
}

void ClickWitness::tell(const char *what, GdkEvent *event)
{
    double x = 0, y = 0, dx = 0, dy = 0;
    gdk_event_get_position(event, &x, &y);
    // Kept for holders(), because a cancelled gesture brings no event to take a position from.
    if (gdk_event_get_event_type(event) == GDK_BUTTON_PRESS)
        pressX_ = x, pressY_ = y;
    // Event positions count from the surface's corner, picking from the widget's. With an offset
    // of 12, a press at surface x 100 is picked at 88.
    gtk_native_get_surface_transform(GTK_NATIVE(native_), &dx, &dy);
    GtkWidget *under = gtk_widget_pick(native_, x - dx, y - dy, GTK_PICK_DEFAULT);
    story_ += std::string("; ") + what + " on " + (under ? G_OBJECT_TYPE_NAME(under) : "nothing") +
              (within(under, target_) ? " (the target's)" : " (not the target's)");
}

// Picks again at the remembered press position, so it names what lies there now, which may differ
// from what was pressed. It then climbs from that widget to the root, listing active gestures with
// their state.
std::string ClickWitness::holders() const
{
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(native_), &dx, &dy);
    GtkWidget *under = gtk_widget_pick(native_, pressX_ - dx, pressY_ - dy, GTK_PICK_DEFAULT);
    std::string found;
    for (GtkWidget *widget = under; widget; widget = gtk_widget_get_parent(widget)) {
        // The list and each item fetched from it come with a reference of their own, released
        // below.
        GListModel *controllers = gtk_widget_observe_controllers(widget);
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto *controller = static_cast<GtkEventController *>(g_list_model_get_item(controllers, i));
            // Skips the witness's own gesture, which sits on the window and would otherwise list
            // itself.
            if (GTK_IS_GESTURE(controller) && controller != GTK_EVENT_CONTROLLER(clicks_) &&
                gtk_gesture_is_active(GTK_GESTURE(controller))) {
                const auto state = gtk_gesture_get_sequence_state(GTK_GESTURE(controller), nullptr);
                found += std::string(found.empty() ? "" : ", ") + G_OBJECT_TYPE_NAME(controller) + " of " +
                         G_OBJECT_TYPE_NAME(widget) +
                         (state == GTK_EVENT_SEQUENCE_CLAIMED  ? " claimed"
                          : state == GTK_EVENT_SEQUENCE_DENIED ? " denied"
                                                               : " open");
            }
            g_object_unref(controller);
        }
        g_object_unref(controllers);
    }
    return std::string("under the press now: ") + (under ? G_OBJECT_TYPE_NAME(under) : "nothing") +
           (within(under, target_) ? " of the target" : " not of the target") +
           "; gestures holding it: " + (found.empty() ? "none" : found);
}

// An emission hook sees a signal on any instance of the type, so surfaces and popovers created
// later are covered too.
PressesTakenIn::PressesTakenIn()
    : eventSignal_(g_signal_lookup("event", GDK_TYPE_SURFACE)), unmapSignal_(g_signal_lookup("unmap", GTK_TYPE_WIDGET))
{
    eventHook_ = g_signal_add_emission_hook(
        eventSignal_, 0,
        +[](GSignalInvocationHint *, guint count, const GValue *values, gpointer data) -> gboolean {
            // Value 0 is the emitting object and value 1 the signal's first argument, here the
            // event.
            if (count >= 2)
                if (auto *event = static_cast<GdkEvent *>(g_value_peek_pointer(&values[1]));
                    event && gdk_event_get_event_type(event) == GDK_BUTTON_PRESS)
                    ++*static_cast<int *>(data);
            // TRUE keeps the hook installed; FALSE would remove it after one emission.
            return TRUE;
        },
        &count_, nullptr);
    unmapHook_ = g_signal_add_emission_hook(
        unmapSignal_, 0,
        +[](GSignalInvocationHint *, guint count, const GValue *values, gpointer data) -> gboolean {
            // The signal belongs to every widget, so other kinds are filtered out. A popover
            // closed for another reason is counted as well.
            if (count >= 1 && GTK_IS_POPOVER(g_value_peek_pointer(&values[0])))
                ++*static_cast<int *>(data);
            return TRUE;
        },
        &count_, nullptr);
}

// The hooks write through a pointer to count_, so they must go before it does.
PressesTakenIn::~PressesTakenIn()
{
    g_signal_remove_emission_hook(eventSignal_, eventHook_);
    g_signal_remove_emission_hook(unmapSignal_, unmapHook_);
}

} // namespace OrvelleTest
