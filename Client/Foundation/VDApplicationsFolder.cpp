/*
 * Picks the default applications folder in two steps: the system's for an administrator who is not
 * root, then the user's own. Each candidate is created when missing before it is accepted.
 */
#include "Client/Foundation/VDApplicationsFolder.hpp"

#include "Client/Foundation/DirectoryLocations.hpp"
#include "Client/Foundation/VDSystemProbes.hpp"
#include "Platform/Storage/StandardFolders.hpp"

#include <unistd.h>

std::optional<std::string> VDDefaultApplicationsFolder(const VDApplicationsFolderUser &user)
{
    using DirectoryLocations::SearchPathDirectory;
    using DirectoryLocations::SearchPathDomain;
    // An empty std::function tests false, so a default-constructed user falls back to the real
    // system checks.
    const bool admin = user.isAdminUser ? user.isAdminUser() : VDIsAdminUser();
    const bool root = user.isRootUser ? user.isRootUser() : geteuid() == 0;
    if (admin && !root) {
        // On Linux membership of an administrators' group does not make the system folder
        // writable; such users install into their own folder instead.
        const auto system =
            DirectoryLocations::standardFolder(SearchPathDirectory::Applications, SearchPathDomain::Local);
        // Creation comes first because access fails on a missing path. Failing either test falls
        // through to the user's folder instead of giving up.
        if (system && Platform::StandardFolders::createFolderTree(*system) && access(system->c_str(), W_OK) == 0)
            return system;
    }
    const auto own = DirectoryLocations::standardFolder(SearchPathDirectory::Applications, SearchPathDomain::User);
    if (own && Platform::StandardFolders::createFolderTree(*own))
        return own;
    return std::nullopt;
}
