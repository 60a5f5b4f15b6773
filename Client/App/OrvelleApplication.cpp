#include "Client/App/OrvelleApplication.hpp"

#include "Client/App/StoreAddress.hpp"
#include "Client/App/VDApplicationLifecycle.hpp"
#include "Client/App/VDCrashReporting.hpp"
#include "Client/App/VDEULAWindow.hpp"
#include "Client/App/VDEndpoints.hpp"
#include "Client/App/VDHardwareSpecs.hpp"
#include "Client/App/VDHelpTexts.hpp"
#include "Client/App/VDHelperLauncher.hpp"
#include "Client/App/VDLongUserAgent.hpp"
#include "Client/App/VDPreferencesWindow.hpp"
#include "Client/App/VDRegisteredDefaults.hpp"
#include "Client/App/VDResetQuestion.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/App/VDSingleInstanceLock.hpp"
#include "Client/App/VDURLEventQueue.hpp"
#include "Client/Foundation/OVLSharedStoreSite.hpp"
#include "Client/Foundation/VDApplicationNotifications.hpp"
#include "Client/App/VDShellLaunchSteps.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/System/DiskImage.hpp"

#include <cstdlib>
#include <glib.h>
#include <webkit/webkit.h>

Glib::RefPtr<OrvelleApplication> OrvelleApplication::create(Gio::Application::Flags flags)
{
    return Glib::make_refptr_for_instance(new OrvelleApplication(flags));
}

OrvelleApplication::OrvelleApplication(Gio::Application::Flags flags)
    : Gtk::Application(ORVELLE_CLIENT_BUNDLE_ID, flags | Gio::Application::Flags::HANDLES_OPEN),
      storeURL_(StoreAddress::resolve(std::nullopt, std::getenv("ORVELLE_STORE_URL"))
                    .value_or(StoreAddress::kDefault))
{
    add_main_option_entry(OptionType::STRING, "store-url", '\0', "Address of the store", "URL");
    add_main_option_entry(OptionType::BOOL, "non-unique", '\0', "Run even when another instance runs");
    add_main_option_entry(OptionType::BOOL, "reset", '\0', "Offer to reset the application");
    add_main_option_entry(OptionType::BOOL, "reset-store-view", '\0', "Offer to reset the store view");
    signal_handle_local_options().connect(sigc::mem_fun(*this, &OrvelleApplication::handleLocalOptions),
                                          false);
}

int OrvelleApplication::handleLocalOptions(const Glib::RefPtr<Glib::VariantDict> &options)
{
    std::optional<std::string> option;
    Glib::ustring value;
    if (options->lookup_value("store-url", value))
        option = value.raw();
    const auto resolved = StoreAddress::resolve(option, std::getenv("ORVELLE_STORE_URL"));
    if (!resolved) {
        g_printerr("orvelle: the store address must be an http or https URL\n");
        return 2;
    }
    storeURL_ = *resolved;
    bool nonUnique = false;
    if (options->lookup_value("non-unique", nonUnique) && nonUnique)
        set_flags(get_flags() | Gio::Application::Flags::NON_UNIQUE);
    options->lookup_value("reset", resetSwitch_);
    options->lookup_value("reset-store-view", resetStoreViewSwitch_);
    return -1; // go on starting
}

void OrvelleApplication::on_startup()
{
    Gtk::Application::on_startup();
    // Held: closing the window leaves the application running.
    hold();
    VDInstallTerminationSignals([this] { quit(); });
    // Every store address derives from the one this run was pointed at.
    Platform::UserDefaults::standardUserDefaults().setVolatileDomain(
        {{VDEndpoints::StoreBaseURLKey, Platform::Value(storeURL_)}});
    runLaunchSteps();
}

void OrvelleApplication::runLaunchSteps()
{
    VDLoadHelpTexts();
    // A second copy stops at its alert: it loads and writes nothing.
    VDCheckRunningSingleInstance([this] {
        primaryCopy_ = true;
        auto request = VDResetRequestFromKeyboard();
        request.resetSwitch = resetSwitch_;
        request.storeViewSwitch = resetStoreViewSwitch_;
        // The chain waits for the answer, so a reset is never undone by what loads later.
        VDAskResetQuestion(VDResetKindFor(request), VDWiredResetServices(), [this] {
            VDRegisteredDefaults::initPreferences();
            VDInitCrashReporting();
            VDSendPendingCrashReports();
            VDSharedHardwareSpecs().update(false);
            // After the agreement: the move prompt and the launch-time update check.
            VDEULAWindow::runForChain([this] { VDRunShellLaunchSteps([this] { finishLaunching(); }); });
        });
    });
}

void OrvelleApplication::finishLaunching()
{
    // Wired first so that a folder that cannot be made is reported through a real alert.
    VDWireAllServices();
    // The data folders and a writable install folder must exist before anything runs.
    if (!VDConfigurationManager::sharedManager().createFolders())
        VDLog(VDLogLevelError, "Cannot create the data folders or a writable install folder");
    // Volumes left by an earlier run that ended without detaching them.
    VDInstallManager::stageVolumesBesideInstallFolder(Platform::DiskImage::shared());
    Platform::DiskImage::shared().clearLeftovers();
    if (auto *library = VDGameManager::sharedManager())
        library->loadGameData();
    // A clicked game notification names its product.
    add_action_with_parameter("show-product", Glib::VARIANT_TYPE_STRING,
                              sigc::mem_fun(*this, &OrvelleApplication::showProduct));
    add_action("preferences", [this] { VDShowPreferencesWindow(window_.get()); });
    set_accel_for_action("app.preferences", "<Control>comma");
    // Downloads refresh the specs the store is told of, from the store view's own agent on.
    VDSetLongUserAgentUpdater([this] { VDUpdateLongUserAgent(VDSharedHardwareSpecs(), webViewUserAgent()); });
    // The helper learns the store's site from the shared domain before it starts.
    if (!OVLPublishStoreWebSite(Platform::UserDefaults::standardUserDefaults(),
                                VDEndpoints::current()->storeBase))
        VDLog(VDLogLevelError, "Cannot publish the store's address to the helper");
    VDHelperLauncher::shared().removeQuarantineAndStartHelper();
    launchFinished_ = true;
    // The library is loaded: links that opened the program may run now.
    VDResumeAEEventQueue();
    if (activationWaiting_)
        activate();
}

void OrvelleApplication::showProduct(const Glib::VariantBase &productID)
{
    if (!productID.is_of_type(Glib::VARIANT_TYPE_STRING))
        return;
    const auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(productID).get();
    if (auto *library = VDGameManager::sharedManager())
        library->productID(text.raw());
    activate();
}

void OrvelleApplication::on_open(const type_vec_files &files, const Glib::ustring &)
{
    for (const auto &file : files) {
        const std::string uri = file->get_uri();
        VDURLEventQueue::shared().addURL(uri);
    }
    activate();
}

void OrvelleApplication::on_activate()
{
    if (!launchFinished_) {
        activationWaiting_ = true;
        return;
    }
    if (window_)
        VDApplicationShouldHandleReopen(window_->get_visible());
    if (!window_) {
        window_ = std::make_unique<StoreWindow>();
        add_window(*window_);
        VDUpdateLongUserAgent(VDSharedHardwareSpecs(), webViewUserAgent());
        window_->webView().loadURL(storeURL_);
    }
    window_->present();
}

std::string OrvelleApplication::webViewUserAgent() const
{
    if (!window_)
        return VDLongUserAgent::kPlainAgent;
    const char *agent =
        webkit_settings_get_user_agent(webkit_web_view_get_settings(window_->webView().native()));
    return agent ? agent : VDLongUserAgent::kPlainAgent;
}

void OrvelleApplication::on_shutdown()
{
    // A second copy stopped at its alert leaves everything as it found it.
    if (primaryCopy_) {
        VDApplicationWillTerminate();
        Platform::NotificationCenter::defaultCenter().post(VDApplicationWillTerminateNotification,
                                                           this);
    }
    closeStoreWindow();
    Gtk::Application::on_shutdown();
}

void OrvelleApplication::closeStoreWindow()
{
    if (!window_)
        return;
    remove_window(*window_);
    window_.reset();
}
