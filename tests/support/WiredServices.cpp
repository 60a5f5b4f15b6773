/*
 * Sets up the process-wide services, alert presenter and store client for a test. The folders come
 * first, and if they cannot be made nothing is wired.
 */
#include "tests/support/WiredServices.hpp"

#include "Client/App/VDAlertFacilitySink.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "tests/support/MainLoop.hpp"

namespace OrvelleTest {

bool wireServicesAsTheApplicationDoes(std::shared_ptr<Platform::AlertPresenter> presenter)
{
    if (!VDConfigurationManager::sharedManager().createFolders())
        return false;
    VDWireFoundationServices();
    VDWireGameServices();
    VDWireServerServices();
    VDWireInstallServices();
    VDWireDownloadServices();
    VDWireLibrarySeams();
    VDSetAlertPresenter(std::move(presenter));
    VDXMLRPCClient::Configuration client;
    // Asked for after the test's presenter has been set.
    client.alerts = VDAlertFacilitySink();
    client.reachability =
        std::make_unique<Platform::ManualReachability>(Platform::Reachability::Status::Reachable);
    VDXMLRPCClient::setSharedClient(VDXMLRPCClient::create(std::move(client)));
    runMainLoopFor(0.02);
    // Set after the loop has turned, so it overrides whatever those turns left in the flag.
    VDNetworkOnline = true;
    return true;
}

} // namespace OrvelleTest
