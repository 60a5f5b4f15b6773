// Launch steps that other work provides. Each only does what keeps the chain going until
// the real step replaces it here.

#include "Client/App/VDAppDelegate.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Platform/Core/NotificationCenter.hpp"

void VDAppDelegate::checkRunningSingleInstance()
{
    // GApplication's uniqueness on the session bus already hands a second start to the first.
}

void VDAppDelegate::resetApplication() {}

void VDAppDelegate::initPreferences() {}

void VDAppDelegate::initCrashReporting() {}

void VDAppDelegate::updateHardwareSpecs(bool) {}

std::string VDAppDelegate::hardwareSpecsAsString() const
{
    std::string text;
    for (const auto &[key, value] : hardwareSpecs_)
        text += key + "=" + value + ";";
    return text;
}

void VDAppDelegate::checkIncompatibleSoftware() {}

void VDAppDelegate::showEULA()
{
    // No agreement window yet: the agreement counts as accepted.
    Platform::NotificationCenter::defaultCenter().post(VDEULAClosedNotification);
}

void VDAppDelegate::moveToApplicationsFolderIfNecessary() {}

void VDAppDelegate::doUpdateCheck()
{
    // No software updater yet: the launch-time check ends at once without an update.
    applicationDidFinishUpdater();
}

void VDAppDelegate::removeQuarantineAndStartHelper() {}

void VDAppDelegate::updaterGoOnline() {}
