#pragma once
// File-system chores on an extracted volume folder: removing what does not belong,
// locking it read-only and unlocking it for deletion. Links are never followed.

#include <filesystem>

namespace Platform {

class VolumeTree {
public:
    // Removes entries that are neither files, folders nor links, and files that share
    // their data (hard links) with something outside the folder. Answers how many went.
    static std::size_t removeEscapes(const std::filesystem::path &root);
    // Clears every write bit, the folder itself included.
    static void makeReadOnly(const std::filesystem::path &root);
    // Gives folders back their owner's write bit and deletes the whole tree.
    static bool removeTree(const std::filesystem::path &root);
};

} // namespace Platform
