/*
 * Handles the end of the application's life and its reopening, mostly by posting notifications
 * that other parts answer. A quit request is either let through or turned into a notification and
 * held back; once the program really ends, the shutdown step stops work first and stores defaults
 * afterwards. Termination signals come in through the main loop and run a replaceable quit
 * function.
 */
#include "Client/Shell/VDApplicationLifecycle.hpp"

#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <csignal>
#include <glib-unix.h>

VDTerminateReply VDApplicationShouldTerminate(bool launchChainComplete, bool quitWarningsDisplayed)
{
    if (!launchChainComplete || quitWarningsDisplayed)
        return VDTerminateReply::Now;
    Platform::NotificationCenter::defaultCenter().post(VDApplicationShouldTerminateNotification);
    // Cancel holds back this request only: a later call with quitWarningsDisplayed set gets Now
    // and posts nothing.
    return VDTerminateReply::Cancel;
}

void VDApplicationWillTerminate()
{
    // Paused downloads keep their chunks and are offered again at the next start.
    if (auto downloads = Downloads::VDDownloadManager::sharedManager())
        downloads->closeAllDownloads();
    if (auto client = VDXMLRPCClient::sharedClient())
        client->cancelAllOperations();
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    defaults.setObject(Platform::Value("1"), "AppFirstLaunch");
    defaults.synchronize();
    VDLog(VDLogLevelInfo, "Orvelle {} is shutting down.", ORVELLE_VERSION_STRING);
}

void VDApplicationShouldHandleReopen(bool hasVisibleWindows)
{
    auto &center = Platform::NotificationCenter::defaultCenter();
    if (!hasVisibleWindows)
        center.post(VDApplicationShouldHandleReopenNotification);
    center.post(VDClearDockIconBadgeNotification);
}

void VDInstallTerminationSignals(std::function<void()> quit)
{
    static std::function<void()> *handler = nullptr;
    // A second call swaps the function and adds no new signal sources, so one signal still runs
    // one quit.
    if (handler) {
        *handler = std::move(quit);
        return;
    }
    handler = new std::function<void()>(std::move(quit));
    for (int signal : {SIGTERM, SIGINT})
        g_unix_signal_add(
            signal,
            [](gpointer) -> gboolean {
                (*handler)();
                // Keeping the source installed means a repeated SIGTERM or SIGINT calls the
                // handler again.
                return G_SOURCE_CONTINUE;
            },
            nullptr);
}
