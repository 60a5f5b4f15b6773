#pragma once
// Frees what owns GTK windows only once GTK's own queued work has run. GDK may have a size
// computation queued for a window's surface (the X events of a window just hidden queue one)
// that runs after the window is destroyed; run then, it calls into the freed window. The owner
// is released by a main-loop turn of the lowest priority, when nothing of GTK's is pending.

#include <memory>

namespace Platform {

void releaseAfterPendingWork(std::shared_ptr<void> owner);

} // namespace Platform
