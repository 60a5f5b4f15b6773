#pragma once
// What the other end of a connection sends until it closes it.

#include <string>

namespace OrvelleTest {

// Every byte read from the socket until its other end closes, or until `waitMs` pass without
// a byte.
std::string readUntilClosed(int descriptor, int waitMs = 10000);

} // namespace OrvelleTest
