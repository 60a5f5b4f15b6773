#pragma once
// The one running copy per user: an flock on a lock file in the data folder, taken at the
// first launch step and held for the life of the process. It catches a second copy that the
// session bus did not send to the first (no bus, another bus, --non-unique).

#include <filesystem>
#include <functional>

class VDSingleInstanceLock {
  public:
    // "<data folder>/.orvelle-instance.lock"
    static std::filesystem::path defaultPath();

    // Takes the lock for the process; false when another running copy holds it (or the
    // file cannot be opened, which is logged and let through).
    static bool take(const std::filesystem::path &path = defaultPath());
    // Lets the lock go (tests).
    static void release();
};

// The launch step: with the lock taken, runs `next`; otherwise shows the critical "already
// running" alert and runs nothing more: its one answer ends the process with status 0.
void VDCheckRunningSingleInstance(const std::function<void()> &next);
