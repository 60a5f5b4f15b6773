#pragma once
// Opens a self-installer package (".pkg", ".mpkg"). Injectable, so a system that has a
// package installer can supply one; the default says that this system has none.

#include "Platform/Core/Error.hpp"

#include <memory>
#include <optional>
#include <string>

namespace Platform {

class PackageOpener {
public:
    virtual ~PackageOpener() = default;
    // nullopt when the package was handed to an installer; else why it was not.
    virtual std::optional<Error> open(const std::string &packagePath) = 0;

    static bool isPackagePath(const std::string &path);
};

} // namespace Platform
