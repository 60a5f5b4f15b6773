// Loaded into the program under measure (LD_PRELOAD) by bench_window, the same way into the
// client and into the bare window: it notes the frames the benchmark waits for and answers
// the benchmark's commands, using only GTK's own objects (widget types, labels, actions), so
// neither program carries any code for the benchmark.
//
// Environment: ORVELLE_PROBE_OUT (a file the events are appended to, one a line:
// "<monotonic seconds> <event> [values]") and ORVELLE_PROBE_IN (a FIFO of commands, one a
// line). Events: "window <xid>", "webview <x> <y> <width> <height>" (where the web view is in
// the window's X surface, whenever that changes), "loaded" and "home" (the page's load ended,
// and the window's next frame), "locate <xid> <x> <y> <x> <y> <width> <height>" (the
// centre of a label, in window pixels, and the place of the row it stands in), "tableplaces
// <x> <y> <width> <height>" (the rows' whole area: every column of the rows in view, below the
// header, less the scroll bar laid over it), "rows <x y width height t:title>..." (each row
// wholly in sight, top first: the place of its picture cell and its title, URI-escaped, empty
// when the row shows none), "slider <xid> <x y width height> <x y width height> <value> <upper>
// <page size> <seconds>" (the table's vertical scroll bar: its slider, its trough, its adjustment
// and when that last moved, 0 before the first "locate-slider" for it),
// "pressed <seconds>" (the last button press the window received, just before the next),
// "mygames", "imagecells <n> <x> <y> <w> <h>..."
// (the picture cells of the rows in sight), "toprows <changes> <seconds>" (how often the titles
// in sight changed after My Games' first draw, and when last), "still", "missing <what>".
// ORVELLE_PROBE_PAGE names the page whose load ends the launch (any page without it).
// Commands: "locate <label text>", "locate-search" (the search field, told as "locate"),
// "locate-slider", "table-places", "rows", "await-mygames", "await-mygames-empty" (no rows to
// wait for), "await-still" (the main loop has had nothing to do for a second: work the program
// queued for itself, a library still loading, is over), "image-cells", "top-rows" (ends that
// watch), "quit". ORVELLE_PROBE_PHASES=1 prints the end of each phase of every frame to
// standard error.

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdarg>
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int out = -1;
GtkWidget *webView = nullptr;
bool homeLoaded = false;
bool homeReported = false;

double now()
{
    return double(g_get_monotonic_time()) / 1e6;
}

void emitLine(double time, const char *format, va_list args)
{
    char text[4096];
    vsnprintf(text, sizeof text, format, args);
    char line[4200];
    const int length = snprintf(line, sizeof line, "%.6f %s\n", time, text);
    if (out >= 0 && write(out, line, size_t(length)) < 0)
        perror("probe");
}

void emit(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    emitLine(now(), format, args);
    va_end(args);
}

// An event of a frame, stamped when the frame was drawn: the probe's own look at the widgets
// after it takes no part in what it measures.
void emitAt(double time, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    emitLine(time, format, args);
    va_end(args);
}

template <typename Visit> bool walk(GtkWidget *widget, const Visit &visit)
{
    if (visit(widget))
        return true;
    for (GtkWidget *child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (walk(child, visit))
            return true;
    return false;
}

template <typename Visit> void walkWindows(const Visit &visit)
{
    GListModel *windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto *window = GTK_WIDGET(g_list_model_get_item(windows, i));
        const bool done = walk(window, visit);
        g_object_unref(window);
        if (done)
            return;
    }
}

GtkWidget *mainWindow()
{
    return webView ? GTK_WIDGET(gtk_widget_get_root(webView)) : nullptr;
}

GtkWidget *findTable()
{
    GtkWidget *found = nullptr;
    walkWindows([&](GtkWidget *widget) {
        if (GTK_IS_COLUMN_VIEW(widget)) {
            found = widget;
            return true;
        }
        return false;
    });
    return found;
}

// The text a widget shows: a label's, or the "text" property of a widget that draws its own
// line of text (a table cell's).
std::string shownText(GtkWidget *widget)
{
    if (GTK_IS_LABEL(widget))
        return gtk_label_get_text(GTK_LABEL(widget));
    GParamSpec *property = g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "text");
    if (!property || property->value_type != G_TYPE_STRING || !(property->flags & G_PARAM_READABLE))
        return {};
    gchar *value = nullptr;
    g_object_get(widget, "text", &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

// The list inside the table that holds the row widgets.
GtkWidget *rowList(GtkWidget *table)
{
    GtkWidget *rows = nullptr;
    for (GtkWidget *child = gtk_widget_get_first_child(table); child; child = gtk_widget_get_next_sibling(child))
        if (strcmp(G_OBJECT_TYPE_NAME(child), "GtkColumnListView") == 0 || GTK_IS_LIST_VIEW(child))
            rows = child;
    return rows;
}

struct ShownRow {
    double y = 0;
    GtkWidget *row = nullptr;
    std::string title;
};

// The rows wholly in sight, top first, with the text of their title: the first text of the
// table's second column.
std::vector<ShownRow> rowsInSight(GtkWidget *table)
{
    std::vector<ShownRow> shown;
    GtkWidget *rows = table ? rowList(table) : nullptr;
    if (!rows)
        return shown;
    const double height = gtk_widget_get_height(rows);
    for (GtkWidget *row = gtk_widget_get_first_child(rows); row; row = gtk_widget_get_next_sibling(row)) {
        if (!gtk_widget_get_mapped(row) || !gtk_widget_get_child_visible(row))
            continue;
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
        // A row made since the last layout has no place yet.
        if (gtk_widget_get_height(row) <= 0 || !gtk_widget_compute_point(row, rows, &origin, &at) || at.y < 0 ||
            at.y + gtk_widget_get_height(row) > height)
            continue;
        GtkWidget *cell = gtk_widget_get_first_child(row);
        if (cell)
            cell = gtk_widget_get_next_sibling(cell);
        std::string text;
        if (cell)
            walk(cell, [&](GtkWidget *widget) {
                // A hidden cell's text is not on screen.
                text = gtk_widget_get_mapped(widget) ? shownText(widget) : std::string();
                return !text.empty();
            });
        shown.push_back({at.y, row, text});
    }
    std::sort(shown.begin(), shown.end(), [](const ShownRow &a, const ShownRow &b) { return a.y < b.y; });
    return shown;
}

std::string firstTitle(GtkWidget *table)
{
    for (const auto &row : rowsInSight(table))
        if (!row.title.empty())
            return row.title;
    return {};
}

// The titles of the rows in sight, one a line.
std::string titlesInSight(GtkWidget *table)
{
    std::string titles;
    for (const auto &row : rowsInSight(table))
        titles += row.title + "\n";
    return titles;
}

// A widget's rectangle in its window's X surface: "x y width height".
std::string placeInWindow(GtkWidget *widget)
{
    GtkWidget *window = GTK_WIDGET(gtk_widget_get_root(widget));
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
    if (!window || !GTK_IS_NATIVE(window) || !gtk_widget_compute_point(widget, window, &origin, &at))
        return {};
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
    char text[96];
    snprintf(text, sizeof text, "%d %d %d %d", int(at.x + dx + 0.5), int(at.y + dy + 0.5),
             gtk_widget_get_width(widget), gtk_widget_get_height(widget));
    return text;
}

// ---- Waiting for frames ----------------------------------------------------------------

enum class Waiting { Nothing, MyGames, EmptyMyGames };
Waiting waiting = Waiting::Nothing;
// When the window last received a button press: the click the benchmark asked for, without
// the time its click tool took to start.
double lastPress = 0;

void emitPressed()
{
    emit("pressed %.6f", lastPress);
}
void emitImageCells();
// Asked for: told after the next frame, when the rows made since the last are laid out.
bool imageCellsAsked = false;

// The web view's place, told whenever it changes, so that the benchmark can watch the screen
// for the page.
std::string webViewPlace;

// After My Games' first draw: how often the rows in sight showed other titles, and when last.
struct TopRows {
    bool watching = false;
    std::string titles;
    int changes = 0;
    double lastChange = 0;
};
TopRows topRows;

void followTopRows(GtkWidget *table)
{
    if (!topRows.watching)
        return;
    std::string titles = titlesInSight(table);
    if (titles == topRows.titles)
        return;
    ++topRows.changes;
    topRows.lastChange = now();
    topRows.titles = std::move(titles);
}

void afterPaint(GdkFrameClock *, gpointer)
{
    const double drawnAt = now();
    if (webView && gtk_widget_get_mapped(webView))
        if (std::string place = placeInWindow(webView); !place.empty() && place != webViewPlace) {
            webViewPlace = place;
            emit("webview %s", place.c_str());
        }
    if (homeLoaded && !homeReported) {
        homeReported = true;
        emit("home");
    }
    if (topRows.watching)
        followTopRows(findTable());
    if (std::exchange(imageCellsAsked, false))
        emitImageCells();
    if (waiting == Waiting::MyGames) {
        GtkWidget *table = findTable();
        if (table && gtk_widget_get_mapped(table) && !firstTitle(table).empty()) {
            waiting = Waiting::Nothing;
            emitPressed();
            emitAt(drawnAt, "mygames %s", firstTitle(table).c_str());
            topRows = {true, titlesInSight(table), 0, 0};
        }
    } else if (waiting == Waiting::EmptyMyGames) {
        GtkWidget *table = findTable();
        if (table && gtk_widget_get_mapped(table)) {
            waiting = Waiting::Nothing;
            emitPressed();
            emitAt(drawnAt, "mygames");
        }
    }
}

gboolean windowEvent(GtkEventControllerLegacy *, GdkEvent *event, gpointer)
{
    if (gdk_event_get_event_type(event) == GDK_BUTTON_PRESS)
        lastPress = now();
    return FALSE;
}

void followClock(GtkWidget *window)
{
    static GdkFrameClock *followed = nullptr;
    GdkFrameClock *clock = gtk_widget_get_frame_clock(window);
    if (!clock || clock == followed)
        return;
    followed = clock;
    g_signal_connect(clock, "after-paint", G_CALLBACK(afterPaint), nullptr);
    if (getenv("ORVELLE_PROBE_PHASES")) {
        for (const char *phase : {"before-paint", "update", "layout", "paint"})
            g_signal_connect_after(clock, phase, G_CALLBACK(+[](GdkFrameClock *, gpointer name) {
                fprintf(stderr, "T %.3f frame %s\n", now(), static_cast<const char *>(name));
            }), (gpointer)phase);
    }
}

void loadChanged(GtkWidget *view, int event, gpointer)
{
    // The page asked for (the store's home page), not the start-up connection's.
    const char *page = getenv("ORVELLE_PROBE_PAGE");
    gchar *uri = nullptr;
    g_object_get(view, "uri", &uri, nullptr);
    const std::size_t length = page ? strlen(page) : 0;
    const bool wanted =
        !page || (uri && strncmp(uri, page, length) == 0 && (uri[length] == '\0' || uri[length] == '?'));
    g_free(uri);
    if (event == 3 /* WEBKIT_LOAD_FINISHED */ && wanted && !homeLoaded) {
        homeLoaded = true;
        emit("loaded");
        if (GtkWidget *window = GTK_WIDGET(gtk_widget_get_root(view)))
            gtk_widget_queue_draw(window);
    }
}

// Every widget's "map" passes here: the first web view in a window is the one watched.
gboolean widgetMapped(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    if (count < 1 || webView)
        return TRUE;
    auto *widget = GTK_WIDGET(g_value_get_object(&values[0]));
    const GType type = g_type_from_name("WebKitWebView");
    if (!type || !G_TYPE_CHECK_INSTANCE_TYPE(widget, type) || !GTK_IS_WINDOW(gtk_widget_get_root(widget)))
        return TRUE;
    webView = widget;
    g_signal_connect(widget, "load-changed", G_CALLBACK(loadChanged), nullptr);
    GtkWidget *window = mainWindow();
    followClock(window);
    GtkEventController *presses = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
    g_signal_connect(presses, "event", G_CALLBACK(windowEvent), nullptr);
    gtk_widget_add_controller(window, presses);
    emit("window %lu", gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    return TRUE;
}

void applicationStarted(GApplication *, gpointer)
{
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET)); // its signals exist from here on
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, widgetMapped, nullptr, nullptr);
}

// ---- Commands --------------------------------------------------------------------------

void locate(const std::string &text)
{
    GtkWidget *window = mainWindow();
    GtkWidget *found = nullptr;
    if (window)
        walk(window, [&](GtkWidget *widget) {
            if (GTK_IS_LABEL(widget) && gtk_widget_is_drawable(widget) &&
                g_ascii_strcasecmp(gtk_label_get_text(GTK_LABEL(widget)), text.c_str()) == 0) {
                found = widget;
                return true;
            }
            return false;
        });
    if (!found) {
        emit("missing %s", text.c_str());
        return;
    }
    graphene_point_t centre = GRAPHENE_POINT_INIT(gtk_widget_get_width(found) / 2.0f,
                                                  gtk_widget_get_height(found) / 2.0f);
    graphene_point_t at;
    if (!gtk_widget_compute_point(found, window, &centre, &at)) {
        emit("missing %s", text.c_str());
        return;
    }
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
    // The row the label stands in (a sidebar's), whose look a click changes; else the label.
    GtkWidget *row = found;
    while (row && strcmp(gtk_widget_get_css_name(row), "row") != 0)
        row = gtk_widget_get_parent(row);
    emit("locate %lu %d %d %s", gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))), int(at.x + dx),
         int(at.y + dy), placeInWindow(row ? row : found).c_str());
}

// The search field's middle, as "locate" tells a label's.
void locateSearch()
{
    GtkWidget *window = mainWindow();
    GtkWidget *found = nullptr;
    if (window)
        walk(window, [&](GtkWidget *widget) {
            found = GTK_IS_SEARCH_ENTRY(widget) && gtk_widget_is_drawable(widget) ? widget : nullptr;
            return found != nullptr;
        });
    std::string place = found ? placeInWindow(found) : std::string();
    int x = 0, y = 0, width = 0, height = 0;
    if (place.empty() || sscanf(place.c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4) {
        emit("missing search field");
        return;
    }
    emit("locate %lu %d %d %s", gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))), x + width / 2,
         y + height / 2, place.c_str());
}

GtkWidget *tableScroll(GtkWidget *table)
{
    return table ? gtk_widget_get_ancestor(table, GTK_TYPE_SCROLLED_WINDOW) : nullptr;
}

// The rows' whole area in the window's X surface: every column of the rows in view, below the
// header; the scroll bar laid over its right edge, which fades in and out on its own, left out.
void emitTablePlaces()
{
    GtkWidget *table = findTable();
    GtkWidget *scrolled = tableScroll(table);
    GtkWidget *header = nullptr;
    for (GtkWidget *child = table ? gtk_widget_get_first_child(table) : nullptr; child;
         child = gtk_widget_get_next_sibling(child))
        if (strcmp(gtk_widget_get_css_name(child), "header") == 0)
            header = child;
    int view[4], top[4];
    if (!scrolled || !header ||
        sscanf(placeInWindow(scrolled).c_str(), "%d %d %d %d", &view[0], &view[1], &view[2], &view[3]) != 4 ||
        sscanf(placeInWindow(header).c_str(), "%d %d %d %d", &top[0], &top[1], &top[2], &top[3]) != 4) {
        emit("missing table");
        return;
    }
    GtkWidget *bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scrolled));
    const int barWidth = bar && gtk_widget_get_visible(bar) ? gtk_widget_get_width(bar) : 0;
    const int rowsTop = top[1] + top[3];
    emit("tableplaces %d %d %d %d", view[0], rowsTop, view[2] - barWidth, view[1] + view[3] - rowsTop);
}

// The rows wholly in sight at once, top first: each one's picture cell and title.
void emitRows()
{
    std::string rows;
    for (const auto &row : rowsInSight(findTable())) {
        GtkWidget *picture = gtk_widget_get_first_child(row.row);
        const std::string place = picture ? placeInWindow(picture) : std::string();
        gchar *title = g_uri_escape_string(row.title.c_str(), nullptr, FALSE);
        rows += " " + (place.empty() ? std::string("0 0 0 0") : place) + " t:" + title;
        g_free(title);
    }
    emit("rows%s", rows.c_str());
}

// The first descendant with that CSS name.
GtkWidget *partNamed(GtkWidget *widget, const char *name)
{
    GtkWidget *found = nullptr;
    walk(widget, [&](GtkWidget *part) {
        found = strcmp(gtk_widget_get_css_name(part), name) == 0 ? part : nullptr;
        return found != nullptr;
    });
    return found;
}

// When the table's scroll last moved: a drag's moves past the list's end draw nothing.
double lastScrollChange = 0;

void noteScrollChange(GtkAdjustment *, gpointer)
{
    lastScrollChange = now();
}

// The table's vertical scroll bar: where its slider and its trough are now, and when its
// scroll last moved (0: not since the first time asked).
void locateSlider()
{
    GtkWidget *scrolled = tableScroll(findTable());
    GtkWidget *bar = scrolled ? gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scrolled)) : nullptr;
    GtkWidget *slider = bar ? partNamed(bar, "slider") : nullptr;
    GtkWidget *trough = bar ? partNamed(bar, "trough") : nullptr;
    const std::string sliderPlace = slider ? placeInWindow(slider) : std::string();
    const std::string troughPlace = trough ? placeInWindow(trough) : std::string();
    if (sliderPlace.empty() || troughPlace.empty()) {
        emit("missing scroll bar");
        return;
    }
    GtkAdjustment *adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    static GtkAdjustment *followed = nullptr;
    if (adjustment != followed) {
        followed = adjustment;
        lastScrollChange = 0;
        g_signal_connect(adjustment, "value-changed", G_CALLBACK(noteScrollChange), nullptr);
    }
    emit("slider %lu %s %s %.1f %.1f %.1f %.6f",
         gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(bar))), sliderPlace.c_str(),
         troughPlace.c_str(), gtk_adjustment_get_value(adjustment), gtk_adjustment_get_upper(adjustment),
         gtk_adjustment_get_page_size(adjustment), lastScrollChange);
}

// A low-priority tick every few milliseconds runs only when nothing else waits in the main
// loop: a second of ticks on time says the program has finished the work it queued.
struct Stillness {
    gint64 last = 0;
    gint64 quietSince = 0;
};
constexpr guint stillTickMs = 10;
constexpr gint64 stillLatenessUs = 4000;
constexpr gint64 stillForUs = 1000000;

gboolean stillTick(gpointer data)
{
    auto *still = static_cast<Stillness *>(data);
    const gint64 time = g_get_monotonic_time();
    if (time - still->last > gint64(stillTickMs) * 1000 + stillLatenessUs)
        still->quietSince = time;
    still->last = time;
    if (time - still->quietSince < stillForUs)
        return G_SOURCE_CONTINUE;
    emit("still");
    delete still;
    return G_SOURCE_REMOVE;
}

void awaitStill()
{
    auto *still = new Stillness;
    still->last = still->quietSince = g_get_monotonic_time();
    g_timeout_add_full(G_PRIORITY_LOW, stillTickMs, stillTick, still, nullptr);
}

// The picture cells (the table's first column) of the rows in sight, in the window's X surface.
void emitImageCells()
{
    std::string places;
    int count = 0;
    for (const auto &row : rowsInSight(findTable()))
        if (GtkWidget *cell = gtk_widget_get_first_child(row.row))
            if (std::string place = placeInWindow(cell); !place.empty()) {
                places += " " + place;
                ++count;
            }
    emit("imagecells %d%s", count, places.c_str());
}

void command(const std::string &line)
{
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "locate") {
        locate(rest);
    } else if (verb == "await-mygames") {
        waiting = Waiting::MyGames;
        if (GtkWidget *window = mainWindow())
            gtk_widget_queue_draw(window);
    } else if (verb == "await-mygames-empty") {
        waiting = Waiting::EmptyMyGames;
    } else if (verb == "await-still") {
        awaitStill();
    } else if (verb == "locate-search") {
        locateSearch();
    } else if (verb == "table-places") {
        emitTablePlaces();
    } else if (verb == "rows") {
        emitRows();
    } else if (verb == "locate-slider") {
        locateSlider();
    } else if (verb == "image-cells") {
        imageCellsAsked = true;
        if (GtkWidget *window = mainWindow())
            gtk_widget_queue_draw(window);
    } else if (verb == "top-rows") {
        // Ends the watch: clicks and drags after it change the rows on purpose.
        emit("toprows %d %.6f", topRows.changes, topRows.lastChange);
        topRows.watching = false;
    } else if (verb == "quit") {
        emit("quitting");
        if (GApplication *app = g_application_get_default())
            g_action_group_activate_action(G_ACTION_GROUP(app), "quit", nullptr);
    }
}

gboolean readCommands(GIOChannel *channel, GIOCondition, gpointer)
{
    gchar *line = nullptr;
    gsize length = 0;
    while (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) == G_IO_STATUS_NORMAL && line) {
        std::string text(line, length);
        g_free(line);
        line = nullptr;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        command(text);
    }
    return G_SOURCE_CONTINUE;
}

// Sources added before main() never run in these programs; the probe starts with the
// application's main loop instead.
void start()
{
    const char *outPath = getenv("ORVELLE_PROBE_OUT");
    const char *inPath = getenv("ORVELLE_PROBE_IN");
    if (!outPath || !inPath)
        return;
    out = open(outPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // Read and write, so the pipe never reads as ended between the benchmark's commands.
    const int in = open(inPath, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    GIOChannel *channel = g_io_channel_unix_new(in);
    g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
    g_io_add_watch(channel, G_IO_IN, readCommands, nullptr);
}

// Not in the web processes or helpers the program starts.
__attribute__((constructor)) void leaveNoTrace()
{
    unsetenv("LD_PRELOAD");
}

} // namespace

extern "C" int g_application_run(GApplication *application, int argc, char **argv)
{
    using Run = int (*)(GApplication *, int, char **);
    static const auto run = reinterpret_cast<Run>(dlsym(RTLD_NEXT, "g_application_run"));
    start();
    g_signal_connect(application, "startup", G_CALLBACK(applicationStarted), nullptr);
    return run(application, argc, argv);
}
