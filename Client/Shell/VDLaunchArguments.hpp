#pragma once
// Arguments a relaunch hands to the new copy, taken out of the command line before the
// toolkit parses it: "-launchedFromUpdater" after an update, "-detachLoopDevice <device>"
// after a move off a loop-mounted image.

#include <optional>
#include <string>
#include <vector>

struct VDLaunchArguments {
    bool launchedFromUpdater = false;
    std::optional<std::string> detachLoopDevice;
    // The others, without the program's name: what a relaunch passes on.
    std::vector<std::string> remaining;
    // Every argument as the process got it, without the program's name.
    std::vector<std::string> all;
};

// Removes the arguments it knows from argv (argc shrinks) and keeps them for the run.
void VDTakeLaunchArguments(int &argc, char **argv);
const VDLaunchArguments &VDCurrentLaunchArguments();
