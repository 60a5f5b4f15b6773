#include "tests/LibraryViews/LibraryViewsSupport.hpp"

#include "tests/support/MainLoop.hpp"

#include <cstdlib>

namespace LibraryViewsTest {

namespace {

void snapshotWidget(GtkSnapshot *snapshot, GtkWidget *widget, float x, float y)
{
    GdkPaintable *paintable = gtk_widget_paintable_new(widget);
    gtk_snapshot_save(snapshot);
    graphene_point_t at = GRAPHENE_POINT_INIT(x, y);
    gtk_snapshot_translate(snapshot, &at);
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), gtk_widget_get_width(widget),
                           gtk_widget_get_height(widget));
    gtk_snapshot_restore(snapshot);
    g_object_unref(paintable);
}

std::string quoted(const std::string &text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

} // namespace

bool haveXdotool()
{
    return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

bool clickWidget(Gtk::Window &window, Gtk::Widget &widget, int clicks)
{
    double x = 0;
    double y = 0;
    if (!widget.translate_coordinates(window, widget.get_width() / 2.0, widget.get_height() / 2.0, x, y))
        return false;
    // The window's own frame (client-side shadow) lies around the content.
    double frameX = 0;
    double frameY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &frameX, &frameY);
    const std::string command = "xdotool search --sync --name " + quoted(window.get_title()) +
                                " mousemove --window %1 " + std::to_string(int(x + frameX)) + " " +
                                std::to_string(int(y + frameY)) + " sleep 0.2 click --repeat " +
                                std::to_string(clicks) + " --delay 80 1";
    const bool sent = std::system(command.c_str()) == 0;
    OrvelleTest::runMainLoopFor(0.3);
    return sent;
}

std::filesystem::path saveWindow(Gtk::Window &window, const std::string &name, Gtk::Popover *popover)
{
    const float width = float(window.get_width());
    const float height = float(window.get_height());
    GtkSnapshot *snapshot = gtk_snapshot_new();
    snapshotWidget(snapshot, GTK_WIDGET(window.gobj()), 0, 0);
    if (popover && popover->get_visible() && popover->get_parent()) {
        // The popover hangs below its button, centred on it.
        double x = 0;
        double y = 0;
        auto *parent = popover->get_parent();
        parent->translate_coordinates(window, parent->get_width() / 2.0, parent->get_height(), x, y);
        snapshotWidget(snapshot, GTK_WIDGET(popover->gobj()), float(x - popover->get_width() / 2.0),
                       float(y));
    }
    GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return {};
    GskRenderer *renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, width, height);
    GdkTexture *texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    const std::filesystem::path folder = ORVELLE_TEST_OUTPUT;
    std::filesystem::create_directories(folder);
    const auto file = folder / (name + ".png");
    const bool saved = gdk_texture_save_to_png(texture, file.c_str());
    g_object_unref(texture);
    return saved ? file : std::filesystem::path();
}

} // namespace LibraryViewsTest
