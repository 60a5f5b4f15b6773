#pragma once
// Joins the main menu's hooks to the services the application has: the helper launcher,
// the game list's install and verify states, the crash reporter's test crash.

class VDUIController;

void VDWireMenuHooks(VDUIController &controller);
