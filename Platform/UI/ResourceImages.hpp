#pragma once
// Images from the application's resources folder, with their double-resolution "@2x"
// variant used on monitors that scale by two or more. Every call reads the files again;
// callers keep the images they reuse.

#include <filesystem>
#include <gdkmm/texture.h>
#include <string>

namespace Platform {

struct ResourceImage {
    std::filesystem::path file;         // the standard file found; empty when missing
    Glib::RefPtr<Gdk::Texture> texture; // for the scale asked; empty when undecodable
    int width = 0;                      // size in points: the standard file's pixels
    int height = 0;
    int scale = 1; // 2 when texture holds the @2x file

    explicit operator bool() const { return bool(texture); }
};

namespace ResourceImages {

// name: with or without extension ("png" when it has none); only its last path component
// counts. subfolder: a folder inside the resources folder, or empty for the top.
// scale: the device scale to pick for; 0 means displayScale().
ResourceImage load(const std::string &name, const std::string &subfolder = {}, int scale = 0);

// Where load looks for the standard file, whether or not it exists.
std::filesystem::path resourcePath(const std::string &name, const std::string &subfolder = {});

// The scale factor of the default display's first monitor; 1 without a display.
int displayScale();

} // namespace ResourceImages

} // namespace Platform
