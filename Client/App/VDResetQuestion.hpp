#pragma once
// The reset offered at launch: Shift held asks to reset everything, Shift with Ctrl (the
// Command key of the original) only the store view. As Wayland tells no key state before a
// window has focus, the switches --reset and --reset-store-view ask the same questions.
// The launch chain waits for the answer, so nothing it loads is written back after a reset.

#include "Client/App/VDApplicationReset.hpp"

#include <functional>

enum class VDResetKind { None, StoreView, Everything };

struct VDResetRequest {
    bool shiftHeld = false;
    bool controlHeld = false;
    bool resetSwitch = false;
    bool storeViewSwitch = false;
};

VDResetKind VDResetKindFor(const VDResetRequest &request);

// Shift and Ctrl as the display's keyboard has them now; none without a display.
VDResetRequest VDResetRequestFromKeyboard();

// Asks the question of `kind` (nothing for None), acts on "Reset", then runs `next`, which
// also runs after "Cancel" or a closed question.
void VDAskResetQuestion(VDResetKind kind, const VDResetServices &services, std::function<void()> next);
