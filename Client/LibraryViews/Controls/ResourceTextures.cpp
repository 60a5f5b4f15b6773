/*
 * Looks images up in one map that both functions share, so a name's texture and size come from a
 * single load.
 */
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"

#include "Client/Foundation/NSImageEx.hpp"

#include <map>

namespace ResourceTextures {

namespace {

const Platform::ResourceImage &cached(const std::string &name)
{
    static std::map<std::string, Platform::ResourceImage> images;
    auto found = images.find(name);
    // The answer is kept even when its texture is empty, so a missing name is not loaded again.
    if (found == images.end())
        found = images.emplace(name, NSImageEx::resourceImageNamed(name)).first;
    return found->second;
}

} // namespace

Glib::RefPtr<Gdk::Texture> named(const std::string &name)
{
    if (name.empty())
        return {};
    return cached(name).texture;
}

std::pair<int, int> pointSize(const std::string &name)
{
    if (name.empty())
        return {0, 0};
    const auto &image = cached(name);
    return {image.width, image.height};
}

} // namespace ResourceTextures
