#pragma once
// The image names of a hover button, derived from its normal image by the resource naming
// ("_0" normal, "_1" pressed, "_2" disabled, "_3" hover). Needs no display.

#include <string>

struct HoverImageNames {
    std::string normal;
    std::string pressed;  // empty when the name has no "_0"
    std::string disabled; // every "_0" replaced by "_2"
    std::string hover;    // every "_0" replaced by "_3"

    static HoverImageNames derive(const std::string &normalName);
    // Every "_0" of name replaced by "_<digit>".
    static std::string withState(const std::string &name, char digit);
    bool hasStates() const { return !hover.empty(); }
};
