#pragma once
// Where the running bundle lies: on a loop-mounted image, on a read-only volume, and the
// facts the move prompt decides from.

#include "Client/Shell/VDMovePrompt.hpp"

#include <optional>
#include <string>

// The loop device ("/dev/loopN") of the mount that holds the path, when that mount is a
// loop device with a backing file. mountinfo and the sys folder may be given for tests.
std::optional<std::string> VDContainingDiskImageDevice(const std::string &path,
                                                       const std::string &mountinfo = "/proc/self/mountinfo",
                                                       const std::string &sysBlock = "/sys/block");
// The running bundle's volume; false without a main bundle.
bool VDIsAppOnReadOnlyVolume();
// Everything the prompt needs about the bundle at the path.
VDMoveFacts VDGatherMoveFacts(const std::string &bundlePath);
