#pragma once
// An update for an install folder the user cannot write: "orvelle-replace swap" puts it in
// place with an administrator's rights, asked for through the platform's elevation. It is
// handed the signed archive, never the unpacked bundle, and checks it anew where only root
// writes.

#include "Platform/Core/Error.hpp"
#include "Platform/System/Privileges.hpp"
#include "Platform/System/UpdateInstaller.hpp"

#include <optional>
#include <string>

// The bundle's own orvelle-replace; empty outside a bundle.
std::string VDReplaceProgramPath();

// No error when the update replaced the installed bundle (kept beside it as ".previous").
std::optional<Platform::Error> VDPrivilegedSwap(const Platform::Privileges &privileges,
                                                const Platform::UpdateInstaller::PreparedUpdate &update,
                                                const std::string &installed,
                                                const std::string &replaceProgram = VDReplaceProgramPath());
