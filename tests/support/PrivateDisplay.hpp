#pragma once

namespace OrvelleTest {

// Starts an X server of this process's own (Xvfb) and points DISPLAY at it, so that pointer
// and key events sent through the X server reach only this process's windows, even while
// other test processes run beside it. Its number is locked as X servers lock theirs, in the
// server's name. Call before the first GTK object is made; later calls do nothing. Answers
// whether the display is in use. The server ends with the process.
bool usePrivateXDisplay();

// For a test process that drives its windows by pointer and keyboard: its own X server, then
// GTK and gtkmm set up on it.
void startPointerTestDisplay();

} // namespace OrvelleTest
