#pragma once
// Bundles on disk for tests of updates and moves, gzip'd tar archives with any entry a hostile
// archive could carry, and a snapshot of a folder tree to prove it unchanged.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace BundleFixtures {

struct ArchiveEntry {
    enum class Kind { File, Folder, Link };
    std::string path;
    Kind kind = Kind::File;
    std::string content; // file bytes, or the link's target
    unsigned mode = 0644;
};

// An Info.plist for a bundle of the identifier and version, with the public key if given.
std::string infoPlistText(const std::string &identifier, const std::string &version,
                          const std::string &publicKey = {});
// The entries of "<name>.app" with Info.plist and an executable holding the text.
std::vector<ArchiveEntry> bundleEntries(const std::string &name, const std::string &identifier,
                                        const std::string &version, const std::string &executableText);
std::string tarGz(const std::vector<ArchiveEntry> &entries);
// Writes the entries as files below the folder.
void writeTree(const std::filesystem::path &folder, const std::vector<ArchiveEntry> &entries);
// Every item below the folder: relative path → kind, mode and content or link target.
std::map<std::string, std::string> snapshot(const std::filesystem::path &folder);

} // namespace BundleFixtures
