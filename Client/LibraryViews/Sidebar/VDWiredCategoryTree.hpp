#pragma once
// The category tree as the running application uses it: the shipped tree from the resources,
// the data folder's "Custom" folder, the store's base address and the library's game list;
// and the store's override request.

#include "Client/Foundation/GCDUtils.hpp"
#include "Client/LibraryViews/Sidebar/VDCategoryTree.hpp"

#include <functional>
#include <memory>

VDCategoryTree::Configuration VDWiredCategoryTreeConfiguration();

// Asks the store for the override list; a reply reaches the tree when it is still alive.
// Offline, nothing is sent. changed: told when a reply rebuilt the tree.
void VDCheckForCategoryOverrides(const std::weak_ptr<VDCategoryTree> &tree,
                                 std::function<void()> changed = {});

// Asks again every hour (after the wake window) while the tree lives; the caller keeps the
// timer and drops it with the tree.
VDTimer VDStartCategoryOverrideTimer(const std::weak_ptr<VDCategoryTree> &tree, double intervalSeconds = 3600,
                                     std::function<void()> changed = {});
