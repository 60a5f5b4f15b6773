#pragma once
// Which work makes quitting risky, and the one warning a quit request shows for it. No
// display: the quit controller asks these before it shows anything.

#include <optional>
#include <string>

struct VDBusyState {
    bool verifying = false;   // a finished download is being checked
    bool installing = false;  // a game is being installed
    bool downloading = false; // a download is running
    bool archiving = false;   // game records are being written
};

struct VDQuitWarning {
    std::string title;
    std::string message;
};

// Verification or installation; with includeDownloads also a running download.
bool VDCriticalActivityInProgress(const VDBusyState &busy, bool includeDownloads);

// The first warning that applies, by risk: installing, downloading, writing records.
std::optional<VDQuitWarning> VDChooseQuitWarning(const VDBusyState &busy);
