#pragma once

#include <cstdint>

namespace OrvelleTest {

// A TCP port on 127.0.0.1 that nothing listened on a moment ago, for a program to listen on
// later. It lies below the range the kernel hands out itself (to a bind to port 0, to an
// outgoing connection), so nothing that lets the system choose can take it meanwhile.
std::uint16_t unusedLoopbackPort();

} // namespace OrvelleTest
