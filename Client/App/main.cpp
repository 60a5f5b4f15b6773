#include "Client/App/OrvelleApplication.hpp"
#include "Client/Shell/VDLaunchArguments.hpp"
#include "Client/Shell/VDRelaunchApplication.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "Platform/System/FreedMemory.hpp"
#include "Platform/System/RealtimeScheduling.hpp"
#include "Platform/UI/BundledIcons.hpp"
#include "Platform/UI/SoftwareRendering.hpp"

int main(int argc, char **argv)
{
    // The web engine raises some of its threads to real-time scheduling where it may (as root):
    // one spinning on a lock the main thread holds then froze the window for up to a second.
    Platform::forgoRealtimeScheduling();
    Platform::keepLargeBlocksInHeap();
    VDTakeLaunchArguments(argc, argv);
    // The toolkit opens its display as the application is made.
    Platform::skipGLProbeWithoutGPU();
    Platform::addBundledIconFolder(Platform::ResourceFolder::path());
    auto application = OrvelleApplication::create();
    Platform::endGLProbeSkip();
    application->setProcessEndsWithApplication(true);
    const int status = application->run(argc, argv);
    // A move or an update asked to start the new copy once this one has ended in order.
    VDPerformPendingRelaunch();
    return status;
}
