#pragma once
// The foundation services' alerts drawn by the application's alert facility: requests go
// through Extensions (logged, numbered, on the main window when there is one), the direct
// error alert goes straight to the alert presenter, and a fatal alert quits the application.

#include "Client/Foundation/FoundationAlerts.hpp"

class VDFacilityFoundationAlerts final : public FoundationAlerts {
  public:
    void show(const Request &request, CompletionHandler completion) override;
    void showWithError(const Platform::Error &error) override;
    void showDirectError(const Platform::Error &error, const std::string &informativeText,
                         std::function<void()> closed) override;
    void terminateApplication() override;
};
