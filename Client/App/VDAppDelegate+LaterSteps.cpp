// The launch chain's steps that the application shell's own pieces provide: single
// instance and reset, defaults, crash reports, hardware specs, the agreement, the move
// prompt, the update check and the helper.

#include "Client/App/VDAppDelegate.hpp"
#include "Client/App/VDApplicationReset.hpp"
#include "Client/App/VDCrashReporting.hpp"
#include "Client/App/VDHardwareSpecs.hpp"
#include "Client/App/VDRegisteredDefaults.hpp"
#include "Client/App/VDResetQuestion.hpp"
#include "Client/App/VDShellLaunchSteps.hpp"
#include "Client/App/VDSingleInstanceLock.hpp"
#include "Client/Foundation/OVLSharedStoreSite.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Shell/VDEULAWindowController.hpp"
#include "Client/Shell/VDHelperLauncher.hpp"
#include "Client/Shell/VDStoreWebView.hpp"
#include "Client/Shell/VDUpdaterController.hpp"
#include "Platform/Storage/UserDefaults.hpp"

std::function<void()> VDAppDelegate::whileAlive(std::function<void()> step)
{
    return [weak = std::weak_ptr<bool>(alive_), step = std::move(step)] {
        if (auto alive = weak.lock(); alive && *alive)
            step();
    };
}

void VDAppDelegate::checkRunningSingleInstance()
{
    // A second copy stops at its alert: it loads and writes nothing.
    VDCheckRunningSingleInstance(whileAlive([this] {
        primaryCopy_ = true;
        resetApplication();
    }));
}

void VDAppDelegate::resetApplication()
{
    auto request = VDResetRequestFromKeyboard();
    request.resetSwitch = options_.resetSwitch;
    request.storeViewSwitch = options_.resetStoreViewSwitch;
    // The chain waits for the answer, so a reset is never undone by what loads later.
    VDAskResetQuestion(VDResetKindFor(request), VDWiredResetServices(), whileAlive([this] {
                           initPreferences();
                           initCrashReporting();
                           checkForRosetta2(false);
                       }));
}

void VDAppDelegate::initPreferences()
{
    VDRegisteredDefaults::initPreferences();
}

void VDAppDelegate::initCrashReporting()
{
    VDInitCrashReporting();
    VDSendPendingCrashReports();
}

void VDAppDelegate::updateHardwareSpecs(bool quiet)
{
    hardwareSpecs_.update(quiet);
}

const std::vector<std::pair<std::string, std::string>> &VDAppDelegate::hardwareSpecs() const
{
    return hardwareSpecs_.entries();
}

std::string VDAppDelegate::hardwareSpecsAsString() const
{
    return VDHardwareSpecs::asString(hardwareSpecs());
}

void VDAppDelegate::updateLongUserAgent()
{
    VDUpdateLongUserAgent(hardwareSpecs_, VDWebViewUserAgent());
}

void VDAppDelegate::checkIncompatibleSoftware()
{
    // No system extensions load into other programs here: nothing to warn of.
}

void VDAppDelegate::showEULA()
{
    // Ends with "VDEULAClosed", which the chain observes.
    VDEULAWindowController::runForChain([] {});
}

void VDAppDelegate::moveToApplicationsFolderIfNecessary()
{
    VDMoveToApplicationsFolderIfNecessary(whileAlive([this] { doUpdateCheck(); }));
}

void VDAppDelegate::doUpdateCheck()
{
    VDRunLaunchUpdateCheck(whileAlive([this] { applicationDidFinishUpdater(); }));
}

void VDAppDelegate::removeQuarantineAndStartHelper()
{
    // The helper learns the store's site from the shared domain before it starts.
    if (!OVLPublishStoreWebSite(Platform::UserDefaults::standardUserDefaults(),
                                VDEndpoints::current()->storeBase))
        VDLog(VDLogLevelError, "Cannot publish the store's address to the helper");
    VDHelperLauncher::shared().removeQuarantineAndStartHelper();
}

void VDAppDelegate::updaterGoOnline()
{
    VDUpdaterController::sharedController().goOnline();
}
