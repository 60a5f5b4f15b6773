#pragma once
// Named strings tables whose keys are the English texts. Each table is a gettext text domain
// of its own, read from <locale folder>/<language>/LC_MESSAGES/<table>.mo; a table or an
// entry that is missing gives the key itself. The language follows the process locale
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) once setlocale has been called, as GTK does.

#include <filesystem>
#include <string>

namespace Platform {

namespace StringsTable {

inline constexpr const char *defaultTable = "Localizable";

// The folder that holds the compiled tables; by default Resources/locale of the bundle.
std::filesystem::path localeFolder();
void setLocaleFolder(const std::filesystem::path &folder);

} // namespace StringsTable

// The text for key in the table, in the user's language; the key when there is none.
std::string localizedString(const std::string &key, const std::string &table = StringsTable::defaultTable);

} // namespace Platform
