/*
 * Reads the system version once and answers from that copy. The public functions reach it through
 * VDSystemVersionComponents, which copies the fields out, and the tests for a given release add
 * the comparison of VDIsVersionAtLeast. The build version has a once-only cache of its own.
 */
#include "Client/Foundation/VDSystemVersion.hpp"

#include "Platform/System/SystemVersion.hpp"

#include <mutex>

namespace {

const VDVersionComponents &cachedVersion()
{
    static std::once_flag once;
    static VDVersionComponents version;
    // Concurrent first callers wait here until the fields are filled. Afterwards the struct is
    // only read, so the returned reference needs no lock.
    std::call_once(once, [] {
        const auto os = Platform::SystemVersion::current();
        version.major = static_cast<std::int32_t>(os.major);
        version.minor = static_cast<std::int32_t>(os.minor);
        version.patch = static_cast<std::uint32_t>(os.patch);
    });
    return version;
}

VDVersionComponents systemVersion()
{
    VDVersionComponents v;
    VDSystemVersionComponents(&v.major, &v.minor, &v.patch);
    return v;
}

bool atLeast(std::int32_t major, std::int32_t minor)
{
    return VDIsVersionAtLeast(systemVersion(), major, minor);
}

} // namespace

void VDSystemVersionComponents(std::int32_t *major, std::int32_t *minor, std::uint32_t *patch)
{
    const VDVersionComponents &version = cachedVersion();
    if (major)
        *major = version.major;
    if (minor)
        *minor = version.minor;
    if (patch)
        *patch = version.patch;
}

std::string VDSystemVersionString()
{
    const VDVersionComponents v = systemVersion();
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

std::optional<std::string> VDSystemBuildVersion()
{
    static std::once_flag once;
    static std::optional<std::string> build;
    // Runs once even if the answer is nullopt, so a failed read stays for the rest of the process.
    std::call_once(once, [] { build = Platform::SystemVersion::buildVersion(); });
    return build;
}

bool VDIsVersionAtLeast(const VDVersionComponents &version, std::int32_t major, std::int32_t minor)
{
    // The minor number counts only between equal majors: 11.2 is at least 10.15 although 2 is
    // below 15, while 10.9 is not.
    return version.major > major || (version.major == major && version.minor >= minor);
}

// The tests of whole major versions (11 and later) ignore the minor number.
bool VDIsSystemAtLeast15() { return atLeast(15, 0); }
bool VDIsSystemAtLeast14() { return atLeast(14, 0); }
bool VDIsSystemAtLeast13() { return atLeast(13, 0); }
bool VDIsSystemAtLeast12() { return atLeast(12, 0); }
bool VDIsSystemAtLeast11() { return atLeast(11, 0); }
// The tests from here on need the minor number, but versions 11 and later pass them by their major
// alone.
bool VDIsSystemAtLeast10_15() { return atLeast(10, 15); }
bool VDIsSystemAtLeast10_14() { return atLeast(10, 14); }
bool VDIsSystemAtLeast10_13() { return atLeast(10, 13); }
bool VDIsSystemAtLeast10_12() { return atLeast(10, 12); }
bool VDIsSystemAtLeast10_11() { return atLeast(10, 11); }
bool VDIsSystemAtLeast10_10() { return atLeast(10, 10); }
bool VDIsSystemAtLeast10_9() { return atLeast(10, 9); }
