#pragma once
// What the software-update controller needs of the rest of the application, as functions,
// so its decisions run in tests without a display. forApplication() wires the real ones.

#include "Platform/Core/Error.hpp"
#include "Platform/Core/Value.hpp"
#include "Platform/System/Updater.hpp"
#include "Platform/UI/UserNotifications.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The texts of the update sheet for one showing.
struct VDUpdateSheetText {
    std::string message;
    std::string secondButton; // empty: the sheet's own "Not Now"
};

struct VDUpdaterEnvironment {
    // "CFBundleVersion" of the running bundle.
    std::string bundleVersion;
    // Makes the framework's updater with the controller as its delegate.
    std::function<std::shared_ptr<Platform::Updater>(Platform::UpdaterDelegate *)> makeUpdater;

    std::function<bool()> networkOnline;
    std::function<bool()> applicationActive;
    // Seconds since the last input; nullopt when unknown (counts as idle).
    std::function<std::optional<double>()> idleSeconds;
    // The session is kept awake: something (a video, a presentation) holds off idleness.
    std::function<bool()> idleInhibitHeld;
    std::function<bool()> mainWindowHasSheet;
    // An installation or a verification runs (not a plain download).
    std::function<bool()> criticalActivityInProgress;
    // The application is visible and its main window is the active one.
    std::function<bool()> mainWindowIsKey;

    std::function<void(const Platform::UserNotification &)> deliverNotification;
    std::function<void(const std::string &identifier)> withdrawNotification;
    std::function<void(const VDUpdateSheetText &, std::function<void(std::int64_t answer)>)> showSheet;

    // The build-number alert: message, informative text; quits when answered.
    std::function<void(const std::string &, const std::string &)> runBuildMismatchAlert;
    std::function<void(const Platform::Error &)> showError;
    std::function<void(const std::string &title, const std::string &message)> showInformational;
    // The answer to a check the user asked for that found nothing to install: up to date, or
    // the reason the check failed.
    std::function<void(bool upToDate, const std::string &reason)> showUserCheckAnswer;
    std::function<void(const std::string &title, const std::string &message, const std::string &defaultButton,
                       const std::string &cancelButton, std::function<void(std::int64_t)>)>
        showCritical;
    std::function<void(const std::string &url)> openURL;
    std::function<void()> terminate;
    std::function<void()> pauseAllDownloads;
    // Sends one XML-RPC request, fire and forget; runs on a worker thread.
    std::function<void(const Platform::Dictionary &request)> sendXMLRPC;
    std::function<void(std::function<void()>)> runInBackground;

    static VDUpdaterEnvironment forApplication();
};
