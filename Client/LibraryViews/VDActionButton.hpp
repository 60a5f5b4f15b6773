#pragma once
// A row's status button: the status family's face (standard or alert) in its four states,
// the status title in white on it (VDActionButtonCell); a click performs the game's default
// action.

#include "Client/LibraryViews/Controls/VDHoverButton.hpp"

#include <memory>

class VDGame;

class VDActionButton : public VDHoverButton {
  public:
    VDActionButton();
    // Face and title from the record's status entry; hidden without one.
    void showGame(VDGame &game);
};
