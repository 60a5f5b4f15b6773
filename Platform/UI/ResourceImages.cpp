#include "Platform/UI/ResourceImages.hpp"

#include "Platform/Core/ResourceFolder.hpp"
#include "Platform/UI/GtkmmWrappers.hpp"

#include <gtkmm.h>
#include <gtkmm/init.h>
#include <mutex>

namespace Platform::ResourceImages {

namespace fs = std::filesystem;

namespace {

struct SplitName {
    std::string base;
    std::string extension; // without the dot
};

SplitName split(const std::string &name)
{
    const fs::path last = fs::path(name).filename();
    std::string extension = last.extension().string();
    if (extension.empty())
        return {last.string(), "png"};
    return {last.stem().string(), extension.substr(1)};
}

Glib::RefPtr<Gdk::Texture> decode(const fs::path &file)
{
    ensureGtkmmWrappers();
    try {
        return Gdk::Texture::create_from_filename(file.string());
    } catch (const Glib::Error &) {
        return {};
    }
}

} // namespace

fs::path resourcePath(const std::string &name, const std::string &subfolder)
{
    const auto [base, extension] = split(name);
    fs::path folder = ResourceFolder::path();
    if (!subfolder.empty())
        folder /= subfolder;
    return folder / (base + "." + extension);
}

// The build's renders of an SVG at 1x and 2x (raster/NAME.png, NAME@2x.png beside it): the
// same pixels the SVG gives at those scales, without loading the SVG renderer, whose code alone
// costs the process several MiB. Empty when a render is missing or not of the SVG's size.
static ResourceImage loadRendered(const fs::path &file, int scale)
{
    ResourceImage image;
    if (scale > 2)
        return image;
    const fs::path folder = file.parent_path() / "raster";
    const std::string name = file.stem().string();
    int width = 0;
    int height = 0;
    const fs::path standard = folder / (name + ".png");
    if (!gdk_pixbuf_get_file_info(standard.c_str(), &width, &height) || width <= 0 || height <= 0)
        return image;
    auto texture = decode(scale == 2 ? folder / (name + "@2x.png") : standard);
    if (!texture || texture->get_width() != width * scale || texture->get_height() != height * scale)
        return image;
    image.file = file;
    image.texture = texture;
    image.width = width;
    image.height = height;
    image.scale = scale;
    return image;
}

// Our own art is drawn as SVG: rendered at the point size its file gives, times the scale.
static ResourceImage loadVector(const fs::path &file, int scale)
{
    ensureGtkmmWrappers();
    if (scale <= 0)
        scale = displayScale();
    scale = std::max(1, scale);
    if (auto rendered = loadRendered(file, scale))
        return rendered;
    ResourceImage image;
    image.file = file;
    int width = 0;
    int height = 0;
    if (!gdk_pixbuf_get_file_info(file.c_str(), &width, &height) || width <= 0 || height <= 0)
        return image;
    try {
        auto pixbuf = Gdk::Pixbuf::create_from_file(file.string(), width * scale, height * scale, false);
        image.texture = Gdk::Texture::create_for_pixbuf(pixbuf);
    } catch (const Glib::Error &) {
        return image;
    }
    image.width = width;
    image.height = height;
    image.scale = scale;
    return image;
}

ResourceImage load(const std::string &name, const std::string &subfolder, int scale)
{
    ResourceImage image;
    if (name.empty() || fs::path(name).filename().empty())
        return image;
    const fs::path file = resourcePath(name, subfolder);
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        // A bare name may also be drawn as SVG.
        const fs::path vector = fs::path(file).replace_extension("svg");
        if (fs::path(name).filename().extension().empty() && fs::is_regular_file(vector, error))
            return loadVector(vector, scale);
        return image;
    }
    if (file.extension() == ".svg")
        return loadVector(file, scale);
    image.file = file;
    auto standard = decode(file);
    if (!standard)
        return image;
    image.width = standard->get_width();
    image.height = standard->get_height();
    image.texture = standard;
    if (scale <= 0)
        scale = displayScale();
    if (scale >= 2) {
        const auto [base, extension] = split(name);
        const fs::path doubled = file.parent_path() / (base + "@2x." + extension);
        // A missing or unreadable @2x file is no fault: the standard one serves.
        if (fs::is_regular_file(doubled, error)) {
            if (auto texture = decode(doubled)) {
                image.texture = texture;
                image.scale = 2;
            }
        }
    }
    return image;
}

int displayScale()
{
    auto display = Gdk::Display::get_default();
    if (!display)
        return 1;
    auto monitors = display->get_monitors();
    if (!monitors || monitors->get_n_items() == 0)
        return 1;
    auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
    return monitor ? std::max(1, monitor->get_scale_factor()) : 1;
}

} // namespace Platform::ResourceImages
