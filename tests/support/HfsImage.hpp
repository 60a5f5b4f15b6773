#pragma once
// A plain HFS+ image of a folder, the kind 7-Zip alone reads.

#include <filesystem>

namespace OrvelleTest {

// xorriso writes the HFS+ volume beside an ISO 9660 tree, 64 KiB into its image; that
// partition alone, written to `image`, is a plain HFS+ image of `source`.
std::filesystem::path makeHfsImage(const std::filesystem::path &source, const std::filesystem::path &image);

} // namespace OrvelleTest
