#pragma once
// Holds the install queue while a game's own installer is offered: waits for a main window
// without a sheet, has the library manager show its self-installer prompt, and waits until
// that prompt has gone. It hands nothing back.

#include "Client/Install/VDOperation.hpp"

#include <atomic>

class VDSelfInstallerOperation final : public VDOperation {
public:
    using VDOperation::VDOperation;
    void main() override;
    // Main thread: notes whether the main window is free of sheets.
    void checkMainWindowForAttachedSheet();
    bool mainWindowCoastIsClear() const { return mainWindowCoastIsClear_; }

    // Seconds between looks at the main window (1 unless set).
    static void setCheckInterval(double seconds);

private:
    std::atomic<bool> mainWindowCoastIsClear_{false};
};
