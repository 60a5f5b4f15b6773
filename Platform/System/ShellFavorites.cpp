/*
 * Reads and changes one string list in GSettings, guarding each access with a settings object that
 * is null when the schema or key cannot be found. Changes read the current list, edit the copy and
 * write it back whole.
 */
#include "Platform/System/ShellFavorites.hpp"

#include <gio/gio.h>

#include <algorithm>

namespace Platform {

namespace {

// Schema and key are looked up first because GLib aborts the process when settings are created for
// a missing schema or a missing key is read. The caller owns the returned object.
GSettings *settingsFrom(GSettingsSchemaSource *source, GSettingsBackend *backend)
{
    if (!source)
        return nullptr;
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, ShellFavorites::schemaID, TRUE);
    if (!schema)
        return nullptr;
    GSettings *settings = nullptr;
    if (g_settings_schema_has_key(schema, ShellFavorites::key))
        settings = g_settings_new_full(schema, backend, nullptr);
    g_settings_schema_unref(schema);
    return settings;
}

} // namespace

ShellFavorites::ShellFavorites() : settings_(settingsFrom(g_settings_schema_source_get_default(), nullptr)) {}

ShellFavorites::ShellFavorites(const std::string &schemaFolder, GSettingsBackend *backend)
{
    // With no parent source given, the installed schemas are not searched as a fallback. A folder
    // that cannot be loaded gives null, which settingsFrom accepts.
    GSettingsSchemaSource *source =
        g_settings_schema_source_new_from_directory(schemaFolder.c_str(), nullptr, FALSE, nullptr);
    settings_ = settingsFrom(source, backend);
    if (source)
        g_settings_schema_source_unref(source);
}

ShellFavorites::~ShellFavorites()
{
    if (settings_)
        g_object_unref(settings_);
}

std::vector<std::string> ShellFavorites::favorites() const
{
    std::vector<std::string> list;
    if (!settings_)
        return list;
    gchar **values = g_settings_get_strv(settings_, key);
    for (gchar **value = values; value && *value; ++value)
        list.emplace_back(*value);
    g_strfreev(values);
    return list;
}

bool ShellFavorites::contains(const std::string &desktopID) const
{
    const auto list = favorites();
    return std::find(list.begin(), list.end(), desktopID) != list.end();
}

bool ShellFavorites::add(const std::string &desktopID)
{
    if (!settings_)
        return false;
    auto list = favorites();
    // An ID already present counts as success and nothing is written, so repeated calls add no
    // duplicates.
    if (std::find(list.begin(), list.end(), desktopID) != list.end())
        return true;
    list.push_back(desktopID);
    return write(list);
}

bool ShellFavorites::remove(const std::string &desktopID)
{
    if (!settings_)
        return false;
    auto list = favorites();
    const auto before = list.size();
    list.erase(std::remove(list.begin(), list.end(), desktopID), list.end());
    return list.size() != before && write(list);
}

bool ShellFavorites::write(const std::vector<std::string> &list)
{
    // These pointers borrow the strings in list, which must stay unchanged until the call below;
    // the closing null marks the end of the array.
    std::vector<const gchar *> values;
    for (const std::string &value : list)
        values.push_back(value.c_str());
    values.push_back(nullptr);
    const bool written = g_settings_set_strv(settings_, key, values.data());
    // GSettings writes are asynchronous; this blocks until those pending on the default backend
    // are done.
    g_settings_sync();
    return written;
}

} // namespace Platform
