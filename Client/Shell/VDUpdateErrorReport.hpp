#pragma once
// The pieces of an update error report: the short description of known failures, the
// framework's recent log lines and its preferences, and the call's parameter list.
// Display-free and thread-safe.

#include "Platform/Core/Error.hpp"
#include "Platform/Core/Value.hpp"
#include "Platform/System/UpdaterLog.hpp"

#include <optional>
#include <string>
#include <vector>

namespace VDUpdateErrorReport {

// "[OVL REDUCED]" texts for "nothing for this machine" and for a download that failed for
// a network reason; nullopt for every other error.
std::optional<std::string> reduceDescription(const Platform::Error &error, bool betaParticipation);
// reduceDescription, else the error's message, else "domain = …, code = …".
std::string description(const Platform::Error &error, bool betaParticipation);
// Lines "HH:mm:ss text" joined by ","; lines naming the framework's error domain and lines
// under four characters are left out. Nullopt when none is left.
std::optional<std::string> logText(const std::vector<Platform::UpdaterLogLine> &lines);
// The defaults whose keys start with the prefix, "key:value" joined by ",".
std::optional<std::string> preferencesText(const Platform::Dictionary &defaults, const std::string &prefix);
// The XML-RPC request dictionary of one report.
Platform::Dictionary request(const std::string &context, const std::string &description,
                             const std::optional<std::string> &preferences,
                             const std::optional<std::string> &logs);

} // namespace VDUpdateErrorReport
