/*
 * Turns the fields into the text of a launcher through a GKeyFile and hands that text to
 * AtomicFile. toData leaves out optional keys that are empty and takes the Exec value from
 * execLine. Exec is escaped twice: execLine quotes the arguments, then the key-file writer escapes
 * the finished string, so a backslash added by the first step is doubled by the second.
 */
#include "Platform/System/DesktopEntry.hpp"

#include "Platform/Storage/AtomicFile.hpp"

#include <glib.h>

namespace Platform {

// Desktop Entry quoting: every argument in double quotes, with '"', '`', '$' and '\\'
// escaped by a backslash; '%' doubled so that it is never a field code.
std::string DesktopEntry::execLine(const std::vector<std::string> &arguments)
{
    std::string line;
    for (const std::string &argument : arguments) {
        // An empty argument still adds its two quotes, so it keeps its place and the next one gets
        // its space. The arguments /opt/a b and 50% become "/opt/a b" "50%%".
        if (!line.empty())
            line += ' ';
        line += '"';
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                line += '\\';
            if (c == '%')
                line += '%';
            line += c;
        }
        line += '"';
    }
    return line;
}

std::string DesktopEntry::toData() const
{
    GKeyFile *file = g_key_file_new();
    const char *group = G_KEY_FILE_DESKTOP_GROUP;
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_VERSION, "1.5");
    // A name with a line break would still be one value: the writer escapes it as "\n".
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_NAME, name.c_str());
    if (!comment.empty())
        g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_COMMENT, comment.c_str());
    // The field code stays outside the quotes and is not passed to execLine, which would double
    // its '%' and turn it into plain text.
    const std::string command = execLine(exec) + (fieldCode.empty() ? "" : " " + fieldCode);
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, command.c_str());
    if (!icon.empty())
        g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_ICON, icon.c_str());
    g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    if (!categories.empty()) {
        // Holds pointers into the strings of categories, which must stay unchanged until the call
        // below has joined them into one value with ';' after each.
        std::vector<const char *> list;
        for (const std::string &category : categories)
            list.push_back(category.c_str());
        g_key_file_set_string_list(file, group, G_KEY_FILE_DESKTOP_KEY_CATEGORIES, list.data(), list.size());
    }
    if (!mimeTypes.empty()) {
        std::vector<const char *> list;
        for (const std::string &type : mimeTypes)
            list.push_back(type.c_str());
        g_key_file_set_string_list(file, group, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, list.data(), list.size());
    }
    if (!startupWMClass.empty())
        g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS, startupWMClass.c_str());
    gsize length = 0;
    gchar *data = g_key_file_to_data(file, &length, nullptr);
    // The text is copied by length before GLib's buffer is freed.
    std::string text(data, length);
    g_free(data);
    g_key_file_free(file);
    return text;
}

Result<void> DesktopEntry::writeToFile(const std::filesystem::path &path) const
{
    const std::string text = toData();
    return AtomicFile::writeFile(path, std::string_view(text), 0644);
}

} // namespace Platform
