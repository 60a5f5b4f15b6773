/*
 * Looks texts up through gettext, binding each table to the locale folder on first use and binding
 * the known ones again when that folder changes.
 */
#include "Platform/Core/StringsTable.hpp"

#include "Platform/Core/ResourceFolder.hpp"

#include <libintl.h>
#include <mutex>
#include <set>

namespace Platform {

namespace {

std::mutex mutex;
std::filesystem::path folder;
std::set<std::string> boundTables;

std::filesystem::path currentFolder()
{
    // Also reached after setLocaleFolder was given an empty path, which brings back the default.
    if (folder.empty())
        folder = ResourceFolder::path() / "locale";
    return folder;
}

// Call with the mutex held: currentFolder() may write the folder.
void bind(const std::string &table)
{
    bindtextdomain(table.c_str(), currentFolder().c_str());
    bind_textdomain_codeset(table.c_str(), "UTF-8");
}

} // namespace

std::filesystem::path StringsTable::localeFolder()
{
    std::lock_guard lock(mutex);
    return currentFolder();
}

void StringsTable::setLocaleFolder(const std::filesystem::path &newFolder)
{
    std::lock_guard lock(mutex);
    folder = newFolder;
    for (const auto &table : boundTables)
        bind(table);
}

std::string localizedString(const std::string &key, const std::string &table)
{
    // gettext answers the catalogue's header for the empty key.
    if (key.empty())
        return key;
    const std::string &domain = table.empty() ? std::string(StringsTable::defaultTable) : table;
    {
        std::lock_guard lock(mutex);
        // insert reports true just for a table not seen before, so later lookups skip the binding.
        if (boundTables.insert(domain).second)
            bind(domain);
    }
    return dgettext(domain.c_str(), key.c_str());
}

} // namespace Platform
