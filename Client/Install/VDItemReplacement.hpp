#pragma once
// Replaces top-level items of a game's folder all or nothing. The old items are moved aside
// into a hidden folder inside the game's folder (always the same file system, so every move
// is a rename), the new ones are placed, and only when the caller accepts the result are the
// old ones deleted; otherwise they are put back. Each step is written down first, so that
// a run killed at any point, recover() itself included, is finished or undone by recover()
// at the next start.

#include "Client/Install/VDVolumeItemMover.hpp"
#include "Platform/Core/Error.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class VDItemReplacement {
  public:
    // Hidden, so that no search for applications looks into it.
    static constexpr const char *folderName = ".orvelle-replacing";
    // Where old items that cannot be deleted go, numbered; hidden like the journal.
    static constexpr const char *leftoverPrefix = ".orvelle-leftover-";
    // Whether an entry of a game's folder is the journal or such a leftover: no game's item.
    static bool isOwnEntry(const std::string &name);

    // Every rename goes through `rename` (tests fail or interrupt it there).
    explicit VDItemReplacement(std::filesystem::path gameFolder, VDVolumeItemMover::RenameFunction rename = {});

    // Notes the names about to be placed and moves the items of those names aside. A
    // failure puts back what was moved and leaves nothing of the replacement behind.
    std::optional<Platform::Error> moveAside(const std::vector<std::string> &names);
    // The new items are in place and accepted: the old ones go. Old items that cannot be
    // deleted are moved out of the way under a name of their own, so that no later update
    // finds this one unfinished. A file system mounted inside an old item stays whole with
    // it: answers where each such mount now lies.
    std::vector<std::filesystem::path> commit();
    // Removes what was placed under the noted names and puts the old items back.
    std::optional<Platform::Error> rollBack();

    // Finishes or undoes a replacement that was interrupted in this folder, and deletes what
    // earlier ones left (leftoverPrefix) where that can now be deleted.
    static void recover(const std::filesystem::path &gameFolder);
    // The same for every game folder directly inside each of the folders.
    static void recoverAll(const std::vector<std::filesystem::path> &installFolders);

  private:
    static void removeLeftovers(const std::filesystem::path &gameFolder);
    std::filesystem::path journal() const { return gameFolder_ / folderName; }
    std::optional<Platform::Error> mark(const std::string &name, const std::string &contents) const;
    // Puts the old items back; `aside` names those that were set aside, when it was noted.
    std::optional<Platform::Error> restore(bool placing,
                                           const std::optional<std::vector<std::string>> &aside) const;
    // Deletes the old items of an accepted replacement, then the journal; answers where the
    // mounts that stayed inside them lie.
    std::vector<std::filesystem::path> finish() const;
    // Deletes a journal that asks for nothing more.
    void discard() const;

    std::filesystem::path gameFolder_;
    VDVolumeItemMover::RenameFunction rename_;
    std::vector<std::string> names_;
    std::vector<std::string> aside_; // the names whose old item went aside
};
