#pragma once
// What a grid tile shows for its state: selection wins over hover. Colours are sRGB
// 0-255; the box art is lightened by white at tintAlpha (0: drawn as it is). Needs no
// display.

#include <array>

enum class GameTileMode { Idle, Hovered, Selected };

struct GameTileLook {
    GameTileMode mode = GameTileMode::Idle;
    std::array<int, 3> titleBar{};
    std::array<int, 3> actionBar{};
    double tintAlpha = 0;
    bool blackBackground = false; // an idle tile under the dark appearance
};

namespace GameTileState {

GameTileMode mode(bool selected, bool hovered);
GameTileLook look(bool selected, bool hovered, bool dark);
// The mini help button's y: centred on 18 points whatever the image's height.
double miniHelpButtonY(double imageHeight);

} // namespace GameTileState
