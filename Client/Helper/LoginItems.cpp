/*
 * Registers the helper to start at login by reading, writing and removing its autostart entry, and
 * checks whether the present entry really points at this executable. Failed writes and removals
 * are logged and not reported to the caller.
 */
#include "Client/Helper/LoginItems.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Platform/System/AutostartEntry.hpp"

#include <filesystem>
#include <system_error>

namespace {

std::string canonical(const std::string &path)
{
    // The error_code overload keeps a path that can't be resolved from throwing; the path is then
    // compared as given.
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

std::string runningExecutable()
{
    // An empty result means the link could not be read, and appPathFoundInLoginItems then answers
    // false.
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

} // namespace

LoginItems::LoginItems(std::string helperExecutable) : executable_(std::move(helperExecutable)) {}

LoginItems LoginItems::forRunningHelper()
{
    return LoginItems(runningExecutable());
}

bool LoginItems::appPathFoundInLoginItems() const
{
    const auto entry = Platform::AutostartEntry::read(OVLAutostartName);
    // exec must be known to be non-empty before front() is called below.
    if (!entry || entry->hidden || !entry->enabled || entry->exec.empty() || executable_.empty())
        return false;
    // Both sides are resolved so that a symlink to the helper still matches. Only the program is
    // compared, not its arguments.
    return canonical(entry->exec.front()) == canonical(executable_);
}

void LoginItems::addAppToLoginItems() const
{
    Platform::DesktopEntry entry;
    entry.name = "Orvelle Helper";
    entry.comment = "Answers the Orvelle store's pages and shows its news";
    entry.exec = {executable_};
    if (auto written = Platform::AutostartEntry::write(OVLAutostartName, entry); !written)
        VDLog(VDLogLevelError, "Failed to add app to login items: {}", written.error().message);
}

void LoginItems::deleteAppFromLoginItems() const
{
    for (const char *name : {OVLAutostartName, OVLLegacyAutostartName})
        if (!Platform::AutostartEntry::remove(name))
            VDLog(VDLogLevelError, "Failed to remove app from login items: {}", name);
}
