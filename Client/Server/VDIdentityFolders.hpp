#pragma once
// Where the private files of this subsystem live, until the configuration manager answers
// for them: the Identity folder of the data folder ("Session.ovl", "Session.bnk") and the
// hidden sibling folder of the data folder ("useridentity.ovl"). The configuration manager
// installs its own answers with setProvider; the defaults follow the same layout.

#include <filesystem>
#include <functional>

namespace VDIdentityFolders {

struct Provider {
    std::function<std::filesystem::path()> metricsDirectory;
    std::function<std::filesystem::path()> applicationSupportHiddenDirectory;
};

// Replaces the answers (empty members keep the defaults).
void setProvider(Provider provider);

// Created (owner-only) when missing.
std::filesystem::path metricsDirectory();
std::filesystem::path applicationSupportHiddenDirectory();

} // namespace VDIdentityFolders
