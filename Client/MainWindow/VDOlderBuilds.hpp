#pragma once
// Older copies of the client the user may remove: bundles with the client's identifier in
// the application folders whose build number is older than the running one. A copy the
// user cannot write (one a package manager installed) is never offered.

#include <string>
#include <vector>

namespace Gtk {
class Window;
}

// The bundle paths, oldest first as the registry lists them. `runningVersion` and `roots`
// default to the running bundle's "CFBundleVersion" and the application folders.
std::vector<std::string> VDFindOlderBuilds();
std::vector<std::string> VDFindOlderBuilds(const std::string &runningVersion,
                                           const std::vector<std::string> &roots);

// Asks once (suppression key "RemindMoveOldBuildsToTrashSOC") and moves them to the Trash.
void VDOfferToTrashOlderBuilds(const std::vector<std::string> &paths, Gtk::Window *window);
