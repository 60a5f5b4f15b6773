/*
 * Picks a button's face, testing pressed together with sensitive, so an insensitive button shows
 * Disabled even while pressed.
 */
#include "Client/LibraryViews/Controls/ButtonFaceState.hpp"

ButtonFaceState buttonFaceState(const ButtonFaceInput &input)
{
    if (input.pressed && input.sensitive)
        return ButtonFaceState::Pressed;
    if (!input.sensitive)
        return ButtonFaceState::Disabled;
    return input.hovering ? ButtonFaceState::Hover : ButtonFaceState::Normal;
}
