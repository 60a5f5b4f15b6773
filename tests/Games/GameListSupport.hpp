#pragma once
// Records for game-list tests, a game list with fake seams, and PNG pictures made with cairo.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>

namespace OrvelleTest {

inline std::shared_ptr<VDGame> makeGame(const std::string &title, std::initializer_list<const char *> tags = {"all"},
                                        const std::string &status = {}, const std::string &appType = {})
{
    auto game = VDGame::create();
    game->setTitle(Platform::Value(title));
    if (!appType.empty())
        game->setAppType(Platform::Value(appType));
    for (const char *tag : tags)
        game->addTag(tag);
    if (!status.empty())
        game->setStatus(Platform::Value(status));
    return game;
}

// A list with every seam answered by the fields; published as the shared list.
struct GameList {
    bool loggedIn = true;
    bool online = true;
    std::set<const VDGame *> accountPurchases;
    VDGameArrayController controller{VDGameArrayController::Services{
        [this] { return loggedIn; },
        // As the library manager: no purchases while signed out.
        [this](const VDGame &game) { return loggedIn && accountPurchases.count(&game) != 0; },
        [this] { return online; },
        nullptr,
        nullptr,
    }};

    GameList() { controller.awakeFromNib(); }

    std::vector<std::string> arrangedTitles() const
    {
        std::vector<std::string> titles;
        for (const auto &game : controller.arrangedObjects())
            titles.push_back(game->title());
        return titles;
    }
};

inline void setDefault(const char *key, bool value)
{
    Platform::UserDefaults::standardUserDefaults().setBool(value, key);
}

// A PNG of one colour (ARGB), optionally with a corner square of another.
inline std::string solidPNG(int width, int height, std::uint32_t argb, int cornerSize = 0,
                            std::uint32_t cornerArgb = 0)
{
    auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, width, height);
    auto context = Cairo::Context::create(surface);
    auto fill = [&](std::uint32_t colour, double w, double h) {
        context->set_source_rgba(((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                                 (colour & 0xFF) / 255.0, (colour >> 24) / 255.0);
        context->rectangle(0, 0, w, h);
        context->fill();
    };
    context->set_operator(Cairo::Context::Operator::SOURCE);
    fill(argb, width, height);
    if (cornerSize > 0)
        fill(cornerArgb, cornerSize, cornerSize);
    surface->flush();
    std::string bytes;
    surface->write_to_png_stream([&](const unsigned char *data, unsigned int length) {
        bytes.append(reinterpret_cast<const char *>(data), length);
        return CAIRO_STATUS_SUCCESS;
    });
    return bytes;
}

// The premultiplied ARGB pixel at (x, y) of an ARGB32 surface.
inline std::uint32_t pixelAt(const Cairo::RefPtr<Cairo::ImageSurface> &surface, int x, int y)
{
    return reinterpret_cast<const std::uint32_t *>(surface->get_data() + y * surface->get_stride())[x];
}

} // namespace OrvelleTest
