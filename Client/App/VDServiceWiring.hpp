#pragma once
// Connects the services that were built against stand-ins to the real pieces: the alert
// facility, the message catalogue, the timer utilities and the wake window, the
// configuration manager's folders, the endpoint table and the shared XML-RPC client.
// Called once by the application at start-up, on the main thread, after the data folders
// exist; each call after the first does nothing.

#include "Client/Games/VDGameServices.hpp"
#include "Client/Server/VDUserManager.hpp"

#include <cstdint>
#include <functional>
#include <utility>

void VDWireFoundationServices();
void VDWireGameServices();
void VDWireServerServices();
// The three above, in that order.
void VDWireAllServices();

// The game records' services as wired; the library, download and install managers add
// their members to a copy and install it again once they exist.
VDGameServices VDWiredGameServices();

// The configuration the account toolbar's controller makes its VDUserManager with.
VDUserManager::Configuration VDWiredUserManagerConfiguration();

// Ready games and ready demos of the library, for the session metrics. The library
// manager sets its counter here; until then the metrics report none.
using VDSessionGamesCounter = std::function<std::pair<std::uint64_t, std::uint64_t>()>;
void VDSetSessionGamesCounter(VDSessionGamesCounter counter);
