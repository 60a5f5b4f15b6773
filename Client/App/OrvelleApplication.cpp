#include "Client/App/OrvelleApplication.hpp"

#include "Client/App/StoreAddress.hpp"
#include "Client/App/VDEndpoints.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/App/VDShellLaunchSteps.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Library/VDGameManager.hpp"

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
    return -1; // go on starting
}

void OrvelleApplication::on_startup()
{
    Gtk::Application::on_startup();
    // Every store address derives from the one this run was pointed at.
    Platform::UserDefaults::standardUserDefaults().setVolatileDomain(
        {{VDEndpoints::StoreBaseURLKey, Platform::Value(storeURL_)}});
    // Wired first so that a folder that cannot be made is reported through a real alert.
    VDWireAllServices();
    // The data folders and a writable install folder must exist before anything runs.
    if (!VDConfigurationManager::sharedManager().createFolders())
        VDLog(VDLogLevelError, "Cannot create the data folders or a writable install folder");
    if (auto *library = VDGameManager::sharedManager())
        library->loadGameData();
    // A clicked game notification names its product.
    add_action_with_parameter("show-product", Glib::VARIANT_TYPE_STRING,
                              sigc::mem_fun(*this, &OrvelleApplication::showProduct));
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
        if (uri.rfind("orvelle:", 0) != 0)
            continue;
        if (auto *library = VDGameManager::sharedManager())
            library->processAEDescriptorURLString(uri);
    }
    activate();
}

void OrvelleApplication::on_activate()
{
    // The shell's launch steps (move prompt, update check) come before the first window.
    if (!launchStepsDone_) {
        if (!std::exchange(launchStepsStarted_, true)) {
            hold(); // no window yet keeps the application running
            VDRunShellLaunchSteps([this] {
                launchStepsDone_ = true;
                activate();
                release();
            });
        }
        return;
    }
    if (!window_) {
        window_ = std::make_unique<StoreWindow>();
        add_window(*window_);
        window_->webView().loadURL(storeURL_);
    }
    window_->present();
}

void OrvelleApplication::on_shutdown()
{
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
