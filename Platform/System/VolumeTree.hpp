#pragma once
// File-system chores on an extracted volume folder: removing what does not belong,
// locking it read-only and unlocking it for deletion. Links are never followed, and nothing
// on another mount inside the folder is touched (TreeWalk).

#include "Platform/System/TreeWalk.hpp"

#include <filesystem>
#include <optional>

namespace Platform {

class VolumeTree {
  public:
    // Removes entries that are neither files, folders nor links, and files that share
    // their data (hard links) with something outside the folder. Answers how many went.
    static std::size_t removeEscapes(const std::filesystem::path &root);
    // Clears every write bit and the set-id and sticky bits, the folder itself included;
    // answers the mounts met inside.
    static TreeWalk::Outcome makeReadOnly(const std::filesystem::path &root);
    // Gives folders back their owner's write bit and deletes the whole tree; a link at root
    // goes itself, and a mount inside stays with what holds it (TreeRemoval). True when all went.
    static bool removeTree(const std::filesystem::path &root);
    // Removes every link in `item` (a path below root, itself included) that resolveBeneath
    // refuses against root, judged all before any goes. Answers false when one could not go.
    static bool removeLinksLeaving(const std::filesystem::path &root, const std::filesystem::path &item);
    // The first link below root that resolveBeneath refuses (it leads out of root, or
    // nowhere), relative to root; a folder that cannot be read all through answers its reason.
    static std::optional<std::filesystem::path> firstLinkLeaving(const std::filesystem::path &root);
    // Where `path` (relative to root, or absolute below it) leads in the real tree, every
    // link followed component by component as the kernel would, but with root as the top:
    // the answer is relative to root and holds no links. nullopt when the path leaves
    // root at any step (absolute link targets do), loops, or names something missing.
    static std::optional<std::filesystem::path> resolveBeneath(const std::filesystem::path &root,
                                                               const std::filesystem::path &path);
    // Where following `path` as resolveBeneath does ends: inside root, out of it (above
    // root, or at an absolute link target), or stopped inside at something missing or a
    // loop, where the kernel would stop too.
    enum class Reach { Inside, Leaves, Stops };
    static Reach reach(const std::filesystem::path &root, const std::filesystem::path &path);

  private:
    static std::optional<std::filesystem::path> walkBeneath(const std::filesystem::path &root,
                                                            const std::filesystem::path &path, Reach &reached);
};

} // namespace Platform
