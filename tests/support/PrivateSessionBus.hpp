#pragma once

namespace OrvelleTest {

// Starts a D-Bus session bus of this process's own and points DBUS_SESSION_BUS_ADDRESS at it,
// so that what this test process and the programs it starts post on the session bus (the
// store's distributed notifications) reaches only them, never the test processes beside it.
// Call before the first use of the session bus; later calls do nothing. Answers whether the
// bus is in use. The bus daemon ends with the process.
bool usePrivateSessionBus();

// For a test program whose tests talk on the session bus: each of its processes takes a bus of
// its own before its first test. Call once at namespace scope; answers true.
bool usePrivateSessionBusInEveryProcess();

} // namespace OrvelleTest
