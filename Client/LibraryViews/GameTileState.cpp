/*
 * Maps a tile's flags to one mode and that mode to its colours, with the mini help button's
 * position worked out separately.
 */
#include "Client/LibraryViews/GameTileState.hpp"

namespace GameTileState {

GameTileMode mode(bool selected, bool hovered)
{
    if (selected)
        return GameTileMode::Selected;
    return hovered ? GameTileMode::Hovered : GameTileMode::Idle;
}

GameTileLook look(bool selected, bool hovered, bool dark)
{
    GameTileLook look;
    look.mode = mode(selected, hovered);
    switch (look.mode) {
    case GameTileMode::Selected:
        look.titleBar = {83, 96, 112};
        look.actionBar = {77, 89, 104};
        look.tintAlpha = 0.2;
        break;
    case GameTileMode::Hovered:
        look.titleBar = {67, 80, 96};
        look.actionBar = {61, 73, 88};
        look.tintAlpha = 0.1;
        break;
    case GameTileMode::Idle:
        look.titleBar = {51, 64, 80};
        look.actionBar = {45, 57, 72};
        // The one case that reads dark; tintAlpha keeps its default of 0 here.
        look.blackBackground = dark;
        break;
    }
    return look;
}

double miniHelpButtonY(double imageHeight)
{
    // An image 20 high gives 8, and one 40 high gives -2.
    return 18 - imageHeight / 2;
}

} // namespace GameTileState
