#pragma once
// A network of the test's own, which it may lose: one test of the running test program run
// again inside new user and network namespaces (unshare), where it may add and take away the
// default route, so that the system's network monitor sees the network go and come as it
// does when a machine loses its own. Inside, GIO's monitor of the routing table is used:
// NetworkManager's would tell the machine's network.

#include <string>

namespace OrvelleTest::PrivateNetwork {

// Empty when such namespaces can be made here; else why not, for GTEST_SKIP.
std::string unavailableReason();
// Runs the test of this program so named (a disabled one) inside: its exit status and what
// it printed.
int runInside(const std::string &test, std::string *output);
// Whether this process runs inside.
bool inside();
// Inside: gives the network a default route (through the loopback, brought up) or takes it away.
bool setDefaultRoute(bool present);

} // namespace OrvelleTest::PrivateNetwork
