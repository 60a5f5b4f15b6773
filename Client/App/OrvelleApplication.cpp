#include "Client/App/OrvelleApplication.hpp"

#include "Client/App/VDURLEventQueue.hpp"
#include "Client/Foundation/VDApplicationNotifications.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/Library/VDGameNotificationIdentifier.hpp"
#include "Client/MainWindow/VDAppearanceSetting.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/StoreAddress.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Shell/VDApplicationLifecycle.hpp"
#include "Client/Shell/VDLaunchArguments.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "Platform/UI/BundledIcons.hpp"
#include "Platform/UI/SoftwareRendering.hpp"
#include "Platform/UI/UserNotifications.hpp"

#include <cstdlib>
#include <glib.h>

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
    options->lookup_value("reset", delegateOptions_.resetSwitch);
    options->lookup_value("reset-store-view", delegateOptions_.resetStoreViewSwitch);
    return -1; // go on starting
}

void OrvelleApplication::on_startup()
{
    Gtk::Application::on_startup();
    // Held: closing the main window leaves the application running.
    hold();
    // Without a GPU the windows draw in software from their first frame on.
    if (auto display = Gdk::Display::get_default();
        display && Platform::preferSoftwareRendererWithoutGPU(display->gobj()))
        VDLog(VDLogLevelInfo, "Software GL: the windows draw with the software renderer");
    VDInstallTerminationSignals([this] { quitNow(); });
    // The windows' icon "orvelle" comes with the bundle's resources.
    if (auto display = Gdk::Display::get_default())
        Platform::findBundledIcons(display->gobj(), Platform::ResourceFolder::path());
    // Every store address derives from the one this run was pointed at.
    Platform::UserDefaults::standardUserDefaults().setVolatileDomain(
        {{VDEndpoints::StoreBaseURLKey, Platform::Value(storeURL_)}});
    VDEndpoints::build();
    VDAppDelegate::initialize();
    // The look chosen explicitly in the debug menu holds from the first window on.
    VDApplyAppearanceSetting();
    auto options = delegateOptions_;
    options.storeURL = storeURL_;
    delegate_ = std::make_unique<VDAppDelegate>(*this, std::move(options));
    delegate_->init();
    delegate_->applicationWillFinishLaunching(VDCurrentLaunchArguments().all);
    // A clicked game notification names its product.
    add_action_with_parameter("show-product", Glib::VARIANT_TYPE_STRING,
                              sigc::mem_fun(*this, &OrvelleApplication::showProduct));
    // Preferences (Ctrl+,) is the main menu's: view 2 of the main window. Quit is here too, so
    // Ctrl+Q works before the main window exists; the menu's Quit item comes back to it.
    add_action("quit", sigc::mem_fun(*this, &OrvelleApplication::requestQuit));
    set_accel_for_action("app.quit", "<Control>q");
}

void OrvelleApplication::requestQuit()
{
    // After the launch the main window decides (it may warn); before it, quitting is free.
    const bool chainComplete = delegate_ && delegate_->launchChainComplete();
    const bool warningsShown = delegate_ && delegate_->quitWarningsDisplayed();
    if (VDApplicationShouldTerminate(chainComplete, warningsShown) == VDTerminateReply::Now)
        quitNow();
}

void OrvelleApplication::quitNow()
{
    // Work that holds the main loop lets it go, or the quit would wait for it.
    Platform::NotificationCenter::defaultCenter().post(VDApplicationWillQuitNotification);
    quit();
}

void OrvelleApplication::launchOnce()
{
    if (launched_ || !delegate_)
        return;
    launched_ = true;
    delegate_->applicationDidFinishLaunching();
}

void OrvelleApplication::showProduct(const Glib::VariantBase &productID)
{
    if (!productID.is_of_type(Glib::VARIANT_TYPE_STRING))
        return;
    const auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(productID).get();
    if (auto *controller = VDUIController::sharedController())
        controller->didActivateGameNotification(text.raw());
    else {
        if (auto *library = VDGameManager::sharedManager())
            library->productID(text.raw());
        activate();
    }
    // A clicked banner has done its job; it leaves the notification list.
    Platform::GioUserNotifications().withdraw(VDGameNotificationIdentifier(text.raw()));
}

void OrvelleApplication::on_open(const type_vec_files &files, const Glib::ustring &)
{
    launchOnce();
    for (const auto &file : files) {
        const std::string uri = file->get_uri();
        if (delegate_)
            delegate_->handleURLEvent(uri);
    }
}

void OrvelleApplication::on_activate()
{
    if (!launched_) {
        launchOnce();
        return;
    }
    // A reopen: the main window comes forward once the launch has shown it.
    if (auto *controller = delegate_ ? delegate_->uiController() : nullptr;
        controller && controller->launchChainComplete()) {
        VDApplicationShouldHandleReopen(controller->mainWindow().get_visible());
        controller->mainWindow().present();
    }
}

void OrvelleApplication::on_shutdown()
{
    // A second copy stopped at its alert leaves everything as it found it.
    if (delegate_ && delegate_->isPrimaryCopy()) {
        VDApplicationWillTerminate();
        Platform::NotificationCenter::defaultCenter().post(VDApplicationWillTerminateNotification, this);
    }
    // The library's records go with the process: freed one by one, tens of thousands of them
    // made most of the quit. They are on disk already (saving one is an archive operation, not
    // its end of life).
    if (auto *list = VDGameArrayController::sharedController()) {
        static auto *kept = new std::vector<std::shared_ptr<VDGame>>;
        *kept = list->content();
    }
    // Everything is saved by now. The windows, the game list and the web view go with the
    // process: taken apart widget by widget they made most of a large library's quit. A load
    // still under way is stopped and its threads joined first.
    const bool leftToProcessEnd =
        processEndsWithApplication_ && delegate_ && delegate_->mayLeaveToProcessEnd();
    if (delegate_)
        delegate_->prepareForProcessEnd();
    if (leftToProcessEnd) {
        static auto *left = new std::unique_ptr<VDAppDelegate>;
        *left = std::move(delegate_);
    }
    // The toolkit's shutdown turns the main loop once more (to hand the clipboard over): windows
    // freed before it met their queued X events there, in freed memory. They go after it, their
    // owner stopped first so that nothing of the launch moves on meanwhile.
    Gtk::Application::on_shutdown();
    delegate_.reset();
}
