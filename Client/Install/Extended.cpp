/*
 * Runs a tool through Platform::Task, blocks until it has ended and hands its result back; the
 * shorter overload does the same without a working folder.
 */
#include "Client/Install/Extended.hpp"

namespace Extended {

Platform::TaskResult waitTaskWithLaunchPath(const std::string &launchPath, const std::vector<std::string> &arguments,
                                            const std::optional<std::string> &currentDirectoryPath,
                                            std::string *stdOutput, std::string *stdError)
{
    // Without a time limit run() always answers.
    auto result = *Platform::Task::run({launchPath, arguments, currentDirectoryPath, {}});
    // The text is copied, so the returned result still holds it. A caller that needs only the
    // result can pass null.
    if (stdOutput)
        *stdOutput = result.standardOutput;
    if (stdError)
        *stdError = result.standardError;
    return result;
}

Platform::TaskResult waitTaskWithLaunchPath(const std::string &launchPath, const std::vector<std::string> &arguments,
                                            std::string *stdOutput, std::string *stdError)
{
    return waitTaskWithLaunchPath(launchPath, arguments, std::nullopt, stdOutput, stdError);
}

} // namespace Extended
