/*
 * Passes its arguments unchanged to the caller's Privileges object and returns that object's
 * answer, keeping options and paths as separate lists.
 */
#include "Client/Foundation/VDExecuteWithPrivilegesAndWait.hpp"

bool VDExecuteWithPrivilegesAndWait(const Platform::Privileges &privileges, const std::string &tool,
                                    const std::vector<std::string> &options,
                                    const std::vector<std::string> &paths, Platform::Error *error)
{
    return privileges.runAndWait(tool, options, paths, error);
}
