#pragma once
// Reading many records under one look-up of their passphrase: each look-up takes the settings'
// lock, which the threads reading a large folder would otherwise queue on record by record.

#include "Client/Games/VDGame.hpp"

#include <filesystem>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The passphrase records are kept under (a setting may override the default).
std::string VDGameArchivePassphrase();
// VDGame::gameWithEncryptedArchive under the given passphrase.
Platform::Result<std::shared_ptr<VDGame>> VDGameFromArchive(const std::filesystem::path &path,
                                                            const std::string &passphrase);
// VDGame::gameWithCurrentArchive under the given passphrase. Any thread.
std::shared_ptr<VDGame> VDGameFromCurrentArchive(const std::filesystem::path &path, const std::string &passphrase);
// The same two of the file's bytes as read elsewhere (a pack of its folder). Any thread.
Platform::Result<std::shared_ptr<VDGame>> VDGameFromArchiveBytes(const std::filesystem::path &path,
                                                                 std::span<const std::uint8_t> bytes,
                                                                 const std::string &passphrase);
std::shared_ptr<VDGame> VDGameFromCurrentArchiveBytes(const std::filesystem::path &path,
                                                      std::span<const std::uint8_t> bytes, const std::string &passphrase);
