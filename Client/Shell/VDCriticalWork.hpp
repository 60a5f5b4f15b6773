#pragma once
// Whether a critical operation runs, as the main window's quit rule answers it (an install
// or a verification; with includeDownloads a running download too). The main window is a
// higher room: its answer is handed down at wiring. Without one, nothing counts as critical.

#include <functional>

void VDSetCriticalWorkAnswer(std::function<bool(bool includeDownloads)> answer);
bool VDCriticalWorkInProgress(bool includeDownloads);
