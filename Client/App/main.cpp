#include "Client/App/OrvelleApplication.hpp"
#include "Client/App/VDLaunchArguments.hpp"
#include "Client/App/VDRelaunchApplication.hpp"

int main(int argc, char **argv)
{
    VDTakeLaunchArguments(argc, argv);
    const int status = OrvelleApplication::create()->run(argc, argv);
    // A move or an update asked to start the new copy once this one has ended in order.
    VDPerformPendingRelaunch();
    return status;
}
