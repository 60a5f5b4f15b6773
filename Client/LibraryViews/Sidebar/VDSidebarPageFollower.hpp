#pragma once
// Which category a loaded store page belongs to, so the sidebar follows pages that were not
// opened from it. Pure: the sidebar applies the answer to its tree and lists.

#include "Client/LibraryViews/Sidebar/VDCategory.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct VDSidebarPageMatch {
    // The page changes nothing (the sidebar's own selection opened it, or it is ignored).
    bool unchanged = false;
    // The sidebar's own selection opened it.
    bool openedBySelection = false;
    std::optional<std::size_t> parent;
    std::optional<std::size_t> child;
};

class VDSidebarPageFollower {
  public:
    // Lower-cased, without a leading "https" or "http" (the "://" stays).
    static std::string stripHTTP(const std::string &url);

    // coordinates: "parent/child" of the selection that opened the page, if any.
    static VDSidebarPageMatch match(const std::vector<std::shared_ptr<VDCategory>> &parents,
                                    std::optional<std::size_t> selectedParent, const std::string &url,
                                    const std::optional<std::string> &coordinates);
};
