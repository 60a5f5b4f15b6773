/*
 * Keeps the owner alive inside an empty one-shot idle callback until that is destroyed.
 */
#include "Platform/UI/WindowRelease.hpp"

#include <glibmm/main.h>

namespace Platform {

void releaseAfterPendingWork(std::shared_ptr<void> owner)
{
    Glib::signal_idle().connect_once([owner] {}, Glib::PRIORITY_LOW);
}

} // namespace Platform
