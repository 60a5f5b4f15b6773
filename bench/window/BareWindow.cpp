// The reference for bench_window: a bare GTK 4 window holding one WebKitGTK view that loads
// the address it is given, with a "quit" action like the client's. It draws with the renderer
// the client would choose on this machine (the same platform calls at start-up: without a GPU
// neither the toolkit nor the engine probes GL, as in the client), so that the two are
// compared like with like.
//   bench_bare_window URL

#include "Platform/UI/SoftwareRendering.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

const char *address = nullptr;

void activate(GtkApplication *app, gpointer)
{
    GtkWidget *window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    GtkWidget *view = webkit_web_view_new();
    // The same choice the client's web views make.
    if (Platform::drawsInSoftware(gdk_display_get_default()))
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_window_set_child(GTK_WINDOW(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
    gtk_window_present(GTK_WINDOW(window));
}

void startup(GApplication *, gpointer)
{
    Platform::preferSoftwareRendererWithoutGPU(gdk_display_get_default());
}

void quit(GSimpleAction *, GVariant *, gpointer app)
{
    g_application_quit(G_APPLICATION(app));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        g_printerr("usage: bench_bare_window URL\n");
        return 2;
    }
    address = argv[1];
    GtkApplication *app = gtk_application_new("net.orvelle.BenchBareWindow", G_APPLICATION_NON_UNIQUE);
    GSimpleAction *action = g_simple_action_new("quit", nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(quit), app);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_signal_connect(app, "startup", G_CALLBACK(startup), nullptr);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    char *args[] = {argv[0], nullptr};
    // The display opens as the application starts.
    Platform::skipGLProbeWithoutGPU();
    const int status = g_application_run(G_APPLICATION(app), 1, args);
    g_object_unref(app);
    return status;
}
