#pragma once
// An update for an install folder the user cannot write: "orvelle-replace swap" puts it in
// place with an administrator's rights, asked for through the platform's elevation.

#include "Platform/Core/Error.hpp"
#include "Platform/System/Privileges.hpp"

#include <optional>
#include <string>

// The bundle's own orvelle-replace; empty outside a bundle.
std::string VDReplaceProgramPath();

// No error when the new bundle replaced the installed one (kept beside it as ".previous").
std::optional<Platform::Error> VDPrivilegedSwap(const Platform::Privileges &privileges,
                                                const std::string &newBundle, const std::string &installed,
                                                const std::string &replaceProgram = VDReplaceProgramPath());
