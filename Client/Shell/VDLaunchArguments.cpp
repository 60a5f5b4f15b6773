/*
 * Sorts the command line once into known flags and the rest, compacts argv in place and keeps the
 * result in one file-wide record that later callers read.
 */
#include "Client/Shell/VDLaunchArguments.hpp"

#include "Client/Shell/VDMoveToApplications.hpp"
#include "Platform/System/Updater.hpp"

#include <string_view>

namespace {

VDLaunchArguments current;

} // namespace

void VDTakeLaunchArguments(int &argc, char **argv)
{
    int kept = 1;
    current = VDLaunchArguments{};
    for (int i = 1; i < argc; ++i)
        current.all.emplace_back(argv[i]);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A detach flag in last place has no device after it, so it falls through and is kept like
        // an ordinary argument.
        if (argument == Platform::Updater::relaunchArgument) {
            current.launchedFromUpdater = true;
        } else if (argument == VDMoveToApplications::detachArgument && i + 1 < argc) {
            current.detachLoopDevice = argv[++i];
        } else {
            current.remaining.emplace_back(argv[i]);
            argv[kept++] = argv[i];
        }
    }
    argv[kept] = nullptr;
    argc = kept;
}

const VDLaunchArguments &VDCurrentLaunchArguments()
{
    return current;
}
