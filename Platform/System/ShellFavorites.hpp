#pragma once
// The desktop shell's list of favourite launchers (GNOME Shell's "favorite-apps" key of the
// settings schema "org.gnome.shell"). Where the schema or key does not exist, nothing is
// read or written and every call answers as if the list were empty. Main thread.

#include <memory>
#include <string>
#include <vector>

typedef struct _GSettingsBackend GSettingsBackend;
typedef struct _GSettings GSettings;

namespace Platform {

class ShellFavorites {
public:
    // The installed schemas and the desktop's settings.
    ShellFavorites();
    // Schemas compiled in `schemaFolder` and the given backend (tests; takes a reference).
    ShellFavorites(const std::string &schemaFolder, GSettingsBackend *backend);
    ~ShellFavorites();
    ShellFavorites(const ShellFavorites &) = delete;
    ShellFavorites &operator=(const ShellFavorites &) = delete;

    bool isAvailable() const { return settings_ != nullptr; }
    std::vector<std::string> favorites() const;
    bool contains(const std::string &desktopID) const;
    // Appends when absent; false when unavailable or the write failed.
    bool add(const std::string &desktopID);
    // Removes every occurrence; true when one was there and the list was written.
    bool remove(const std::string &desktopID);

    static constexpr const char *schemaID = "org.gnome.shell";
    static constexpr const char *key = "favorite-apps";

private:
    bool write(const std::vector<std::string> &list);
    GSettings *settings_ = nullptr;
};

} // namespace Platform
