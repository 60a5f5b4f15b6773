#include "Client/Shell/VDQuitApplication.hpp"

#include "Client/Foundation/VDApplicationNotifications.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/NotificationCenter.hpp"

#include <cstdlib>
#include <giomm/application.h>

void VDQuitApplication(int exitStatusWithoutApplication)
{
    auto quit = [exitStatusWithoutApplication] {
        if (auto application = Gio::Application::get_default()) {
            // Work that holds the main loop lets it go, or the quit would wait for it.
            Platform::NotificationCenter::defaultCenter().post(VDApplicationWillQuitNotification);
            application->quit();
        }
        else
            std::exit(exitStatusWithoutApplication);
    };
    if (Platform::MainQueue::isMainThread())
        quit();
    else
        Platform::MainQueue::async(quit);
}

void VDRequestQuit()
{
    auto request = [] {
        auto application = Gio::Application::get_default();
        // Looked up in the action map: the action-group calls refuse an application that is
        // not registered yet, and the bare quit would then skip the warnings.
        auto quit = application ? application->lookup_action("quit") : Glib::RefPtr<Gio::Action>();
        if (quit)
            quit->activate();
        else
            VDQuitApplication(0);
    };
    if (Platform::MainQueue::isMainThread())
        request();
    else
        Platform::MainQueue::async(request);
}
