/*
 * Keeps one key file per login program in the user's autostart folder. Reading, writing and
 * deleting all derive the file from the name through pathFor, so they agree on its place. Nothing
 * is cached between calls: the files on disk are the only state.
 */
#include "Platform/System/AutostartEntry.hpp"

#include "Platform/Storage/StandardFolders.hpp"

#include <glib.h>
#include <system_error>

namespace Platform {

std::filesystem::path AutostartEntry::folder()
{
    return StandardFolders::configHome() / "autostart";
}

std::filesystem::path AutostartEntry::pathFor(const std::string &name)
{
    return folder() / (name + ".desktop");
}

std::optional<AutostartEntry::Contents> AutostartEntry::read(const std::string &name)
{
    GKeyFile *file = g_key_file_new();
    const std::string path = pathFor(name).string();
    std::optional<Contents> contents;
    const char *group = G_KEY_FILE_DESKTOP_GROUP;
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        Contents found;
        // An absent key reads as FALSE, which is also the default wanted here, so the error is not
        // asked for.
        found.hidden = g_key_file_get_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
        GError *missing = nullptr;
        const gboolean enabled = g_key_file_get_boolean(file, group, "X-GNOME-Autostart-enabled", &missing);
        // GLib returns FALSE for an absent key too; only the error tells it from a written false.
        // Absent therefore means enabled.
        found.enabled = missing ? true : enabled;
        g_clear_error(&missing);
        if (gchar *exec = g_key_file_get_string(file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr)) {
            gint count = 0;
            gchar **argv = nullptr;
            // An Exec value with unbalanced quotes leaves exec empty, yet the entry is still
            // returned. argv is set only on success, hence freed only inside.
            if (g_shell_parse_argv(exec, &count, &argv, nullptr)) {
                for (gint i = 0; i < count; ++i) {
                    // "%%" is a literal percent sign; other field codes name nothing here.
                    std::string argument;
                    // "100%%" becomes "100%", while "%u" is kept as it stands.
                    for (const char *c = argv[i]; *c; ++c) {
                        argument += *c;
                        if (*c == '%' && c[1] == '%')
                            ++c;
                    }
                    found.exec.push_back(std::move(argument));
                }
                g_strfreev(argv);
            }
            g_free(exec);
        }
        contents = std::move(found);
    }
    g_key_file_free(file);
    return contents;
}

Result<void> AutostartEntry::write(const std::string &name, const DesktopEntry &entry)
{
    if (auto made = StandardFolders::createFolderTree(folder(), 0700); !made)
        return made;
    return entry.writeToFile(pathFor(name));
}

bool AutostartEntry::remove(const std::string &name)
{
    std::error_code error;
    std::filesystem::remove(pathFor(name), error);
    // Looking again, instead of using the result of remove, makes a name that never had an entry
    // count as removed.
    return !std::filesystem::exists(pathFor(name), error);
}

} // namespace Platform
