#pragma once
// Ends the application the way the user's Quit would: the GTK application quits on the
// main thread (from any thread). Without a running application the process exits with
// the given status.

void VDQuitApplication(int exitStatusWithoutApplication);
