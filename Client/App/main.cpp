#include "Client/App/OrvelleApplication.hpp"
#include "Client/Shell/VDLaunchArguments.hpp"
#include "Client/Shell/VDRelaunchApplication.hpp"

int main(int argc, char **argv)
{
    VDTakeLaunchArguments(argc, argv);
    auto application = OrvelleApplication::create();
    application->setProcessEndsWithApplication(true);
    const int status = application->run(argc, argv);
    // A move or an update asked to start the new copy once this one has ended in order.
    VDPerformPendingRelaunch();
    return status;
}
