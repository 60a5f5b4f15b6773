#pragma once

#include <cstdint>

namespace OrvelleTest {

// A TCP port on 127.0.0.1 that nothing listened on a moment ago (the kernel's pick).
std::uint16_t unusedLoopbackPort();

} // namespace OrvelleTest
