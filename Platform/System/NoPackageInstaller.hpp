#pragma once
// The package opener of a system without a package installer (a stock Debian has none).

#include "Platform/System/PackageOpener.hpp"

namespace Platform {

class NoPackageInstaller final : public PackageOpener {
public:
    std::optional<Error> open(const std::string &packagePath) override;
};

} // namespace Platform
