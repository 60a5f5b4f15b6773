#pragma once
// The alert for an application bundle that lacks one of its own files.

#include <functional>

struct VDDamagedAppActions {
    std::function<void()> openSupportPage; // opens the store's support page in the browser
    std::function<void()> exitProcess;     // ends the process with status 0
};

// The application sets how the support page is opened; tests replace both.
void VDSetDamagedAppActions(VDDamagedAppActions actions);

// Logs, then asks the user: the web site button opens the support page and quits, "Quit"
// quits, "Ignore" lets the program go on.
void VDShowDamagedAppAlert(int errorNumber);
