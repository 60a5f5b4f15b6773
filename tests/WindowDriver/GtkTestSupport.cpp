/*
 * Starts GTK once for the tests and saves windows as PNG files. A screenshot is composed from the
 * render nodes of the window and any extra widgets, placed in one snapshot, and drawn to a texture
 * by the window's own renderer. haveDisplay has to succeed before any widget is built.
 */
#include "tests/WindowDriver/GtkTestSupport.hpp"

#include "Platform/UI/SoftwareRendering.hpp"

#include "tests/WindowDriver/WidgetSnapshot.hpp"

namespace PlatformUITest {

bool haveDisplay()
{
    // Evaluated on the first call; a failure is remembered too, so later calls do not try again.
    static const bool ready = [] {
        if (!gtk_init_check())
            return false;
        // The client's own choice of renderer for this display, so the windows draw as its do.
        Platform::preferSoftwareRendererWithoutGPU(gdk_display_get_default());
        // Makes the C++ wrappers known before the first widget is built.
        static auto app =
            Gtk::Application::create("net.orvelle.tests.platformui", Gio::Application::Flags::NON_UNIQUE);
        return true;
    }();
    return ready;
}

namespace {

void snapshotWidget(GtkSnapshot *snapshot, GtkWidget *widget, float x, float y)
{
    // The node is owned here. Appending takes a separate reference, hence the unref at the end.
    GskRenderNode *node = OrvelleTest::drawnWidgetNode(widget);
    if (!node)
        return;
    // Save and restore keep this offset from shifting the next widget.
    gtk_snapshot_save(snapshot);
    graphene_point_t at = GRAPHENE_POINT_INIT(x, y);
    gtk_snapshot_translate(snapshot, &at);
    gtk_snapshot_append_node(snapshot, node);
    gtk_snapshot_restore(snapshot);
    gsk_render_node_unref(node);
}

} // namespace

std::filesystem::path saveScreenshot(Gtk::Window &window, Gtk::Window *sheet, const std::string &name)
{
    std::vector<PlacedWidget> extras;
    if (sheet) {
        // Centres the sheet: 400 wide over a window of 1000 starts at 300. A sheet wider than the
        // window starts at 0.
        const float x = (float(window.get_width()) - float(sheet->get_width())) / 2;
        extras.push_back({sheet, std::max(0.0f, x), 0});
    }
    return saveScreenshot(window, extras, name);
}

std::filesystem::path saveScreenshot(Gtk::Window &window, const std::vector<PlacedWidget> &extras,
                                     const std::string &name)
{
    const float width = float(window.get_width());
    const float height = float(window.get_height());
    GtkSnapshot *snapshot = gtk_snapshot_new();
    snapshotWidget(snapshot, GTK_WIDGET(window.gobj()), 0, 0);
    // Drawn after the window and in list order, so later extras cover earlier ones.
    for (const auto &extra : extras)
        snapshotWidget(snapshot, extra.widget->gobj(), extra.x, extra.y);
    GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
    // Nothing was drawn, and the empty path tells the caller so.
    if (!node)
        return {};
    GskRenderer *renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    // Clips to the window's size; parts of an extra beyond it are cut off.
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

} // namespace PlatformUITest
