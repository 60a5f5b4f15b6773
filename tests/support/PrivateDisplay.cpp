#include "tests/support/PrivateDisplay.hpp"

#include "Platform/UI/SoftwareRendering.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <optional>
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

// X servers on a machine share /tmp/.X11-unix/X<n>, and a server that ends lets go of its
// abstract socket before it deletes that file. A server started with -displayfd takes no lock
// and the lowest number whose abstract socket is free: one could take the number of a server
// still ending, whose deletion then took its file, and WebKit's sandboxed web process, which
// reaches the display only through the file, could not open it. So the number is locked as X
// servers lock it, in the name of the server's process, and is free again only once that
// process has ended, its file deleted.
std::string lockPath(int number)
{
    return "/tmp/.X" + std::to_string(number) + "-lock";
}

// A lock file as X servers write it ("%10d\n", read-only), made whole under a name of its own.
std::optional<std::string> writtenLock(int number, pid_t holder)
{
    const std::string path = "/tmp/.tX" + std::to_string(number) + "-lock." + std::to_string(getpid());
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0444);
    if (fd < 0)
        return std::nullopt;
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", int(holder));
    const bool written = write(fd, text, std::size_t(length)) == length;
    close(fd);
    if (!written) {
        unlink(path.c_str());
        return std::nullopt;
    }
    return path;
}

// Whether the lock names a process that has ended (a lock that cannot be read is held).
bool staleLock(const std::string &path)
{
    char text[16] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    const long holder = length > 0 ? std::strtol(text, nullptr, 10) : 0;
    return holder > 0 && kill(pid_t(holder), 0) != 0 && errno == ESRCH;
}

// Takes the number's lock for this process, clearing a stale one as X servers do.
bool lockDisplay(int number)
{
    const auto written = writtenLock(number, getpid());
    if (!written)
        return false;
    bool locked = false;
    for (int attempt = 0; attempt < 3 && !locked; ++attempt) {
        locked = link(written->c_str(), lockPath(number).c_str()) == 0;
        if (!locked && (errno != EEXIST || !staleLock(lockPath(number))))
            break;
        if (!locked)
            unlink(lockPath(number).c_str());
    }
    unlink(written->c_str());
    return locked;
}

// Hands the number's lock to the server's process, in one step.
void handLockTo(int number, const char *server)
{
    const auto written = writtenLock(number, pid_t(std::strtol(server, nullptr, 10)));
    if (written && rename(written->c_str(), lockPath(number).c_str()) != 0)
        unlink(written->c_str());
}

// Starts Xvfb on the number; answers the running server, or none when the number is taken.
GSubprocess *startServer(int number)
{
    int fds[2];
    if (pipe(fds) != 0)
        return nullptr;
    GSubprocessLauncher *launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    // Xvfb writes its number to descriptor 3 once it takes connections. Without -noreset it
    // resets whenever its last client leaves (each xdotool run), refusing a program that
    // connects at that moment.
    g_subprocess_launcher_take_fd(launcher, fds[1], 3);
    g_subprocess_launcher_set_child_setup(
        launcher, [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    const std::string display = ":" + std::to_string(number);
    GSubprocess *process =
        g_subprocess_launcher_spawn(launcher, nullptr, "Xvfb", display.c_str(), "-displayfd", "3", "-screen", "0",
                                    "1280x1024x24", "-nolisten", "tcp", "-noreset", nullptr);
    g_object_unref(launcher);
    std::string ready;
    char c = 0;
    while (process && read(fds[0], &c, 1) == 1 && c != '\n')
        ready += c;
    close(fds[0]);
    if (process && ready != std::to_string(number)) {
        g_subprocess_force_exit(process);
        g_subprocess_wait(process, nullptr, nullptr);
        g_clear_object(&process);
    }
    return process;
}

} // namespace

bool usePrivateXDisplay()
{
    static Server server;
    static bool started = false;
    if (started)
        return server.process != nullptr;
    started = true;
    for (int number = 0; number < 1000 && !server.process; ++number) {
        if (!lockDisplay(number))
            continue;
        server.process = startServer(number);
        if (!server.process) {
            unlink(lockPath(number).c_str());
            continue;
        }
        handLockTo(number, g_subprocess_get_identifier(server.process));
        setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    return server.process != nullptr;
}

void startPointerTestDisplay()
{
    usePrivateXDisplay();
    gtk_init();
    Platform::preferSoftwareRendererWithoutGPU(gdk_display_get_default());
    Gtk::init_gtkmm_internals();
}

} // namespace OrvelleTest
