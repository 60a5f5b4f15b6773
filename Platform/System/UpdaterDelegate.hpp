#pragma once
// What the update framework asks its delegate and what it reports to it. All on the main
// thread. Every question has a default answer, so a delegate answers only what it cares for.

#include "Platform/Core/Error.hpp"
#include "Platform/System/Appcast.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Platform {

enum class UpdateCheckKind : long { Standard = 0, Background = 1, Probing = 2 };

class UpdaterDelegate {
  public:
    virtual ~UpdaterDelegate() = default;

    virtual bool mayPerformUpdateCheck(UpdateCheckKind) { return true; }
    // Empty: the framework has no feed and aborts the check.
    virtual std::string feedURLString() = 0;
    virtual void didFinishLoadingAppcast(const Appcast &) {}
    // The item to offer; the empty item when none qualifies. Nullopt: the framework takes
    // the newest item itself.
    virtual std::optional<AppcastItem> bestValidUpdate(const Appcast &) { return std::nullopt; }
    virtual void didFindValidUpdate(const AppcastItem &) {}
    // False stops the cycle quietly; the delegate starts a new check when it is ready.
    virtual bool shouldProceedWithUpdate(const AppcastItem &, UpdateCheckKind) { return true; }
    // False installs without the user driver's offer (the user said yes elsewhere already).
    virtual bool shouldAskBeforeInstalling() { return true; }
    // Error code 1001 with the reason under UpdaterError::noUpdateReasonKey.
    virtual void didNotFindUpdate(const Error &) {}
    // The user answered "Not Now" or closed the update window.
    virtual void didDismissUpdate(const AppcastItem &) {}
    virtual void failedToDownloadUpdate(const AppcastItem &, const Error &) {}
    virtual void userDidCancelDownload() {}
    // Any other end of a cycle by an error: feed, download, signature, archive, install.
    virtual void didAbortWithError(const Error &) {}
    virtual void willRelaunchApplication() {}
};

} // namespace Platform
