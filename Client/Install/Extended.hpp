#pragma once
// Running a command-line tool to its end and getting what it wrote as text. Both pipes are
// read to the end; a tool that cannot start gives status 127 and its launch error.

#include "Platform/System/Task.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Extended {

// The finished task's result. The out-parameters, when given, receive the collected texts
// (empty, never absent, when the tool wrote nothing).
Platform::TaskResult waitTaskWithLaunchPath(const std::string &launchPath, const std::vector<std::string> &arguments,
                                            const std::optional<std::string> &currentDirectoryPath,
                                            std::string *stdOutput, std::string *stdError);
Platform::TaskResult waitTaskWithLaunchPath(const std::string &launchPath, const std::vector<std::string> &arguments,
                                            std::string *stdOutput, std::string *stdError);

} // namespace Extended
