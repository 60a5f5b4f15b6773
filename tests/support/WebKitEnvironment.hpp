#pragma once

namespace OrvelleTest {

// Sets the environment WebKitGTK and GTK need in a test process; call before the first
// GTK or WebKit object is made.
void prepareWebKitEnvironment();

} // namespace OrvelleTest
