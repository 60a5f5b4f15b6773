#pragma once
// What a feedback report carries besides the user's words: the address it goes to and the
// "Games_plist" parameter (each game archive of the Products folder, decrypted, gzipped and in
// base64, each block after two line feeds). Display-free.

#include "Platform/Core/Value.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace VDFeedbackReportAnswers {

// The archive's decrypted payload; none for a file that is not a game archive.
using ArchiveReader = std::function<std::optional<Platform::Data>(const std::filesystem::path &)>;

inline constexpr const char *GamesPlistKey = "Games_plist";

// The endpoint followed by "OrvelleCore6Translation", "OrvelleCore7" (a version containing
// ".7.") or "OrvelleCore6".
std::string targetURL(const std::string &endpoint, bool translation, const std::string &version);

// Entries in name order, hidden ones left out; an entry that is not a game archive adds
// nothing. A missing or empty folder gives "".
std::string gamesPlist(const std::filesystem::path &productsFolder, const ArchiveReader &readArchive);

// The report holds every game archive in clear: it goes over https only, or over plain http
// to this machine (a local test store).
bool isAcceptableTarget(const std::string &url);

} // namespace VDFeedbackReportAnswers
