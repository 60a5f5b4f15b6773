#include "Platform/System/LocalProgram.hpp"

#include <gio/gio.h>
#include <giomm/desktopappinfo.h>
#include <giomm/init.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace Platform::LocalProgram {

namespace {

std::string loweredExtension(const std::string &path)
{
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// An ELF binary or a script with an interpreter line: what exec can start.
bool looksRunnable(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::array<char, 4> head{};
    if (!file.read(head.data(), head.size()))
        return file.gcount() >= 2 && head[0] == '#' && head[1] == '!';
    return (head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
           (head[0] == '#' && head[1] == '!');
}

// Null when the file is no valid application entry (or its TryExec is missing).
Glib::RefPtr<Gio::DesktopAppInfo> loadEntry(const std::string &path)
{
    Gio::init();
    try {
        return Gio::DesktopAppInfo::create_from_filename(path);
    } catch (const Glib::Error &) {
        return {};
    }
}

Error programError(int code, const std::string &message)
{
    return Error{"Workspace", code, message, {}};
}

} // namespace

Kind kindOf(const std::string &path)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Kind::None;
    const std::string extension = loweredExtension(path);
    if (extension == ".desktop") {
        const auto entry = loadEntry(path);
        return entry && !entry->is_hidden() && !entry->get_commandline().empty() ? Kind::DesktopEntry
                                                                                 : Kind::None;
    }
    if (access(path.c_str(), X_OK) != 0 || !looksRunnable(path))
        return Kind::None;
    return extension == ".appimage" ? Kind::AppImage : Kind::Executable;
}

std::string displayName(const std::string &path)
{
    if (loweredExtension(path) != ".desktop")
        return {};
    const auto entry = loadEntry(path);
    return entry ? std::string(entry->get_name()) : std::string();
}

std::optional<pid_t> launchDesktopEntry(const std::string &path, const std::vector<std::string> &arguments,
                                        Error *error)
{
    const auto entry = kindOf(path) == Kind::DesktopEntry ? loadEntry(path) : nullptr;
    if (!entry) {
        if (error)
            *error = programError(1, "\u201c" + path + "\u201d is not a launchable desktop entry");
        return std::nullopt;
    }
    // GIO runs the Exec line (field codes, Path, Terminal) and tells the process id.
    GAppLaunchContext *context = g_app_launch_context_new();
    pid_t started = 0;
    g_signal_connect(context, "launched",
                     G_CALLBACK(+[](GAppLaunchContext *, GAppInfo *, GVariant *platformData, gpointer data) {
                         gint32 pid = 0;
                         if (platformData && g_variant_lookup(platformData, "pid", "i", &pid))
                             *static_cast<pid_t *>(data) = pid;
                     }),
                     &started);
    GList *uris = nullptr;
    for (const auto &argument : arguments) {
        // The entry takes files as URIs; a plain path becomes one.
        gchar *uri =
            argument.rfind('/', 0) == 0 ? g_filename_to_uri(argument.c_str(), nullptr, nullptr) : nullptr;
        uris = g_list_append(uris, uri ? uri : g_strdup(argument.c_str()));
    }
    GError *launchError = nullptr;
    const gboolean ok = g_app_info_launch_uris(G_APP_INFO(entry->gobj()), uris, context, &launchError);
    g_list_free_full(uris, g_free);
    g_object_unref(context);
    if (!ok) {
        if (error)
            *error = programError(3, std::string("The application could not be started: ") +
                                         (launchError ? launchError->message : "unknown error"));
        if (launchError)
            g_error_free(launchError);
        return std::nullopt;
    }
    return started;
}

GSubprocess *spawnInOwnSession(const std::string &program, const std::vector<std::string> &arguments,
                               const std::string &folder, Error *error)
{
    GSubprocessLauncher *launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_set_child_setup(launcher, [](gpointer) { setsid(); }, nullptr, nullptr);
    if (!folder.empty())
        g_subprocess_launcher_set_cwd(launcher, folder.c_str());
    std::vector<const gchar *> argv{program.c_str()};
    for (const auto &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError *spawnError = nullptr;
    GSubprocess *child = g_subprocess_launcher_spawnv(launcher, argv.data(), &spawnError);
    g_object_unref(launcher);
    if (!child) {
        if (error)
            *error = programError(3, std::string("The application could not be started: ") + spawnError->message);
        g_error_free(spawnError);
    }
    return child;
}

} // namespace Platform::LocalProgram
