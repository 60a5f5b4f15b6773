#pragma once
// What the main road needs of a store, shared by the driver and the end-to-end test: a demo
// game's disk image, the stand-in store offering it, and the answer of the demo's page.

#include "Platform/Core/Error.hpp"
#include "Platform/System/Task.hpp"
#include "Platform/Web/WebResponse.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace OrvelleStandin {
class StandinDownloads;
class XmlRpcEndpoint;
} // namespace OrvelleStandin

namespace MainRoad {

// Makes an ISO 9660 image of the folder with xorriso (Rock Ridge names, the volume named), made
// again when xorriso dies by a signal: 1.5.4 now and then crashes as it shuts down on a loaded
// machine, once the image is whole.
Platform::TaskResult makeIsoImage(const std::filesystem::path &source, const std::filesystem::path &image,
                                  const std::string &volumeName);

// "Game.app" whose program waits for the gate file (at most 30 s) and then ends, in an
// ISO 9660 image named like a disk image, made under `work` with xorriso.
std::optional<std::filesystem::path> makeGameImage(const std::filesystem::path &work,
                                                   const std::filesystem::path &gate,
                                                   Platform::Error *error = nullptr);

// The lower-case hexadecimal MD5 of a file's bytes; empty when it cannot be read.
std::string md5OfFile(const std::filesystem::path &path);

// The stand-in store serves the image in checked chunks and offers it as the product's demo.
void offerDemo(OrvelleStandin::StandinDownloads &downloads, OrvelleStandin::XmlRpcEndpoint &endpoint,
               const std::filesystem::path &image, const std::string &productID, const std::string &title);

// The store's demo page answer, as the web view hands it over.
Platform::WebResponse demoPageResponse(const std::string &storeBase, const std::string &productID,
                                       const std::string &title);

} // namespace MainRoad
