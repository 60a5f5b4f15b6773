#pragma once
// The application shell's launch steps after the agreement: the clean-up a relaunch asks
// for with the move-to-applications prompt, then the launch-time update check. Each `then`
// runs once when the launch may go on (not when a step ends the process).

#include <functional>

void VDMoveToApplicationsFolderIfNecessary(std::function<void()> then);
void VDRunLaunchUpdateCheck(std::function<void()> then);
