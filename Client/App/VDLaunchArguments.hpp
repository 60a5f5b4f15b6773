#pragma once
// Arguments a relaunch hands to the new copy, taken out of the command line before the
// toolkit parses it: "-launchedFromUpdater" after an update, "-detachLoopDevice <device>"
// after a move off a loop-mounted image.

#include <optional>
#include <string>

struct VDLaunchArguments {
    bool launchedFromUpdater = false;
    std::optional<std::string> detachLoopDevice;
};

// Removes the arguments it knows from argv (argc shrinks) and keeps them for the run.
void VDTakeLaunchArguments(int &argc, char **argv);
const VDLaunchArguments &VDCurrentLaunchArguments();
