#include "Client/Shell/VDQuitApplication.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <cstdlib>
#include <giomm/application.h>

void VDQuitApplication(int exitStatusWithoutApplication)
{
    auto quit = [exitStatusWithoutApplication] {
        if (auto application = Gio::Application::get_default())
            application->quit();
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
        if (application && application->has_action("quit"))
            application->activate_action("quit");
        else
            VDQuitApplication(0);
    };
    if (Platform::MainQueue::isMainThread())
        request();
    else
        Platform::MainQueue::async(request);
}
