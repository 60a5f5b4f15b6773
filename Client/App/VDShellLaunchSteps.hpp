#pragma once
// The application shell's launch steps between the agreement and the main window: the clean
// up a relaunch asks for, the move-to-applications prompt, then the launch-time update
// check. `then` runs once when the launch may go on (not when a step ends the process).

#include <functional>

void VDRunShellLaunchSteps(std::function<void()> then);
