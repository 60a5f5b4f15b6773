// orvelle-helper: the store's background helper (see Orvelle_HelperAppDelegate for its roles).
//   orvelle-helper [-command start|stop|startWithPath] [-apppath <path of Orvelle.app>]

#include "Client/Foundation/GCDUtils.hpp"
#include "Client/Helper/OVLHelperApplication.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/UI/GtkmmWrappers.hpp"
#include "Platform/UI/SoftwareRendering.hpp"

#include <csignal>
#include <giomm/application.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <memory>

int main(int argc, char **argv)
{
    const OVLHelperCommandLine commandLine =
        OVLHelperCommandLine::parse(std::vector<std::string>(argv, argv + argc));
    Platform::UserDefaults::setStandardDomainName(OVLHelperBundleIdentifier);
    VDGCDUtilsInitialize();

    // No toolkit until a news window shows: most runs never show one, and the toolkit's
    // display, theme and renderer would be most of the helper's memory.
    auto app = Gio::Application::create(OVLHelperBundleIdentifier, Gio::Application::Flags::NON_UNIQUE);
    std::unique_ptr<OVLHelperApplication> helper;
    app->signal_startup().connect([&] {
        app->hold();
        const auto bundle = Platform::Bundle::mainBundle();
        OVLHelperApplication::Options options;
        options.ownBundlePath = bundle ? bundle->path() : std::string();
        options.quit = [&app] { app->quit(); };
        options.prepareWindows = [] {
            static const bool ready = [] {
                gtk_init();
                Platform::ensureGtkmmWrappers();
                // As the application's windows: drawn in software where GL is a software one.
                Platform::preferSoftwareRendererWithoutGPU(gdk_display_get_default());
                return true;
            }();
            (void)ready;
        };
        // Another port only where 11155 is taken by something else (tests, a second user).
        const std::int64_t port =
            Platform::UserDefaults::standardUserDefaults().integerForKey(OVLLocalServerPortKey);
        if (port > 0 && port <= 65535)
            options.port = static_cast<std::uint16_t>(port);
        helper = std::make_unique<OVLHelperApplication>(options);
        helper->start(commandLine);
    });
    app->signal_activate().connect([] {});
    app->signal_shutdown().connect([&] {
        if (helper)
            helper->terminate();
    });
    // The polite quit of another helper: an orderly end on the main loop.
    g_unix_signal_add(
        SIGTERM,
        [](gpointer data) -> gboolean {
            static_cast<Gio::Application *>(data)->quit();
            return G_SOURCE_CONTINUE;
        },
        app.get());
    // The application reads no options of ours; the command line was read above.
    char *programOnly[] = {argv[0], nullptr};
    const int status = app->run(1, programOnly);
    helper.reset();
    return status;
}
