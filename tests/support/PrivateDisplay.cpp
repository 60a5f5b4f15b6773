#include "tests/support/PrivateDisplay.hpp"

#include "Platform/UI/SoftwareRendering.hpp"


#include <csignal>
#include <cstdlib>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace OrvelleTest {

namespace {

// The server ends with this process (after its last word to it): ending it while GTK still
// holds its connection would end the process with an X error, and ending it when its last
// client leaves would take it from a process whose clients come and go (xdotool).
struct Server {
    GSubprocess *process = nullptr;
};

} // namespace

bool usePrivateXDisplay()
{
    static Server server;
    static bool started = false;
    if (started)
        return server.process != nullptr;
    started = true;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    GSubprocessLauncher *launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    // Xvfb writes the display number it took to descriptor 3. Without -noreset it resets
    // whenever its last client leaves (each xdotool run), refusing a program that connects
    // at that moment.
    g_subprocess_launcher_take_fd(launcher, fds[1], 3);
    g_subprocess_launcher_set_child_setup(
        launcher, [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    server.process = g_subprocess_launcher_spawn(launcher, nullptr, "Xvfb", "-displayfd", "3", "-screen", "0",
                                                 "1280x1024x24", "-nolisten", "tcp", "-noreset", nullptr);
    g_object_unref(launcher);
    if (!server.process) {
        close(fds[0]);
        return false;
    }
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        g_subprocess_force_exit(server.process);
        g_object_unref(server.process);
        server.process = nullptr;
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    return true;
}

void startPointerTestDisplay()
{
    usePrivateXDisplay();
    gtk_init();
    Platform::preferSoftwareRendererWithoutGPU(gdk_display_get_default());
    Gtk::init_gtkmm_internals();
}

} // namespace OrvelleTest
