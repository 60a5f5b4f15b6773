#pragma once
// Packs the Products folder's records anew, for the next launch to read in one go: each file
// still as the old pack holds it is copied from there, the rest read from the folder. It runs at
// a low priority and steps aside while the user scrolls; a stop leaves the old pack.

#include "Platform/Storage/FolderPack.hpp"

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

// Where the client keeps it: a cache, as nothing is lost with it.
std::string VDProductsPackFile();

void VDWriteArchiveFolderPack(const std::string &folder, const std::string &pack,
                              std::shared_ptr<const Platform::FolderPack> old, std::chrono::seconds racyWindow,
                              std::stop_token stop = {});
