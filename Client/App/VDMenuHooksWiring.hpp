#pragma once
// Joins the main menu's hooks to the services the application has: the helper launcher,
// the game list's install and verify states, the crash reporter's test crash, and the sidebar
// categories the Help menu and Preferences select.

class VDUIController;

void VDWireMenuHooks(VDUIController &controller);
// The helper inbox and the progress panel show the downloads through the sidebar, which
// switches the view and keeps My Games highlighted.
void VDShowDownloadsInSidebar(VDUIController *controller);
