#pragma once
// The download engine's alerts shown by the application's alert facility: texts looked up
// in the alert catalogue, suppression keys honoured, the game's box-shot as icon.

#include "Client/Downloads/DownloadAlerts.hpp"

class VDFacilityDownloadAlerts final : public Downloads::DownloadAlerts {
  public:
    void show(const Downloads::DownloadAlert &alert, std::function<void(int answer)> handler) override;
};
