#pragma once
// Installation and play's alerts shown by the application's alert facility (logged,
// numbered, on the main window when there is one), with the game's box-shot as icon.

#include "Client/Install/VDInstallAlertSink.hpp"

class VDFacilityInstallAlerts final : public VDInstallAlertSink {
public:
    void show(const VDInstallAlert &alert, std::function<void(int)> handler) override;
    void showWithError(const Platform::Error &error) override;
};
