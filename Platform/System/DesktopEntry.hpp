#pragma once
// Writes a freedesktop ".desktop" launcher (type Application) with GLib's key-file writer,
// so every value is escaped as the Desktop Entry format requires. The command is an argument
// vector; each argument is quoted for the Exec key, so no argument can split into others or
// be read as a field code. Nothing here runs a shell.

#include "Platform/Core/Result.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace Platform {

struct DesktopEntry {
    std::string name;
    std::string comment;
    std::vector<std::string> exec; // program first
    std::string icon;              // icon file path or theme name; "" for none
    std::vector<std::string> categories;
    std::vector<std::string> mimeTypes;
    // A field code ("%u") after the quoted arguments, for programs that take what is opened.
    std::string fieldCode;
    std::string startupWMClass;

    // The Exec value of the argument vector (before key-file escaping).
    static std::string execLine(const std::vector<std::string> &arguments);
    // The whole file's text.
    std::string toData() const;
    // Written atomically (mode 0644).
    Result<void> writeToFile(const std::filesystem::path &path) const;
};

} // namespace Platform
