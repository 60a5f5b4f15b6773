#pragma once
// Which of the four images a hover button shows, from its widget state: pressed wins,
// then disabled, then hover, else normal. The digit is the image-name suffix. Needs no
// display.

enum class ButtonFaceState { Normal = 0, Pressed = 1, Disabled = 2, Hover = 3 };

struct ButtonFaceInput {
    bool pressed = false;
    bool sensitive = true;
    bool hovering = false;
};

ButtonFaceState buttonFaceState(const ButtonFaceInput &input);
inline char buttonFaceDigit(ButtonFaceState state)
{
    return char('0' + int(state));
}
