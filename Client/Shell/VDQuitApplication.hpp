#pragma once
// Ends the application the way the user's Quit would: the GTK application quits on the
// main thread (from any thread). Without a running application the process exits with
// the given status.

void VDQuitApplication(int exitStatusWithoutApplication);

// The user's Quit itself ("app.quit"): once the launch is complete the main window may warn
// of work in progress and keep the application running. Without that action, as above.
void VDRequestQuit();
