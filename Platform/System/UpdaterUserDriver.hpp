#pragma once
// The update framework's windows: the offer of an update, then the progress of its download
// and installation with a Cancel button. Main thread only.

#include "Platform/System/Appcast.hpp"

#include <functional>
#include <string>

namespace Platform {

class UpdaterUserDriver {
  public:
    virtual ~UpdaterUserDriver() = default;

    // reply(true) installs, reply(false) is "Not Now" (also a closed window). Called once.
    virtual void showUpdateFound(const AppcastItem &item, std::function<void(bool install)> reply) = 0;
    // cancel may be called until the installation starts.
    virtual void showDownloadStarted(const AppcastItem &item, std::function<void()> cancel) = 0;
    // fraction < 0: not known.
    virtual void showProgress(double fraction, const std::string &phase) = 0;
    virtual void showInstalling() = 0;
    virtual void dismiss() = 0;
};

} // namespace Platform
