// Every test process of this folder talks on a session bus of its own: the helper's
// notifications ("OVL.Helper", the news switches) carry fixed names, and the tests and the
// helpers they start must not hear those of the test processes beside them.

#include "tests/support/PrivateSessionBus.hpp"

namespace {

const bool ownBus = OrvelleTest::usePrivateSessionBusInEveryProcess();

} // namespace
