#pragma once
// Runs a tool with administrator rights and waits for it.

#include "Platform/Core/Error.hpp"
#include "Platform/System/Privileges.hpp"

#include <string>
#include <vector>

// True when the tool ran with administrator rights and exited with status 0. The paths go
// after "--", so none can be taken for an option.
bool VDExecuteWithPrivilegesAndWait(const Platform::Privileges &privileges, const std::string &tool,
                                    const std::vector<std::string> &options,
                                    const std::vector<std::string> &paths, Platform::Error *error = nullptr);
