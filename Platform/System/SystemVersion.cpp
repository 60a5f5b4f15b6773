/*
 * Answers which system version the program should act on, from an environment override, a value
 * set at run time or a fixed default, in that order. The override is read and parsed again on each
 * request, while the set value sits in a mutex-guarded global. The build text is separate and
 * comes from the real system.
 */
#include "Platform/System/SystemVersion.hpp"

#include <sys/utsname.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace Platform {

namespace {

std::mutex configuredMutex;
std::optional<OperatingSystemVersion> configured;

std::string unquoted(std::string value)
{
    // The size check keeps a lone quote from counting as both its opening and its closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

std::optional<OperatingSystemVersion> SystemVersion::parse(std::string_view text)
{
    // Parts that are not given stay 0, so "13.5" becomes 13.5.0.
    std::int64_t parts[3] = {0, 0, 0};
    std::size_t count = 0;
    const char *pos = text.data();
    const char *end = text.data() + text.size();
    while (count < 3) {
        auto [next, ec] = std::from_chars(pos, end, parts[count]);
        // from_chars accepts a minus sign, hence the test for negative parts.
        if (ec != std::errc() || parts[count] < 0 || parts[count] > INT32_MAX)
            return std::nullopt;
        ++count;
        pos = next;
        if (pos == end)
            break;
        if (*pos != '.')
            return std::nullopt;
        ++pos;
    }
    if (pos != end || parts[0] == 0)
        return std::nullopt;
    return OperatingSystemVersion{parts[0], parts[1], parts[2]};
}

OperatingSystemVersion SystemVersion::current()
{
    // An override that does not parse is ignored, not reported, and the set version answers.
    if (const char *text = std::getenv(environmentVariable)) {
        if (auto parsed = parse(text))
            return *parsed;
    }
    std::lock_guard lock(configuredMutex);
    return configured.value_or(defaultVersion);
}

void SystemVersion::setEmulatedVersion(std::optional<OperatingSystemVersion> version)
{
    std::lock_guard lock(configuredMutex);
    configured = version;
}

std::optional<std::string> SystemVersion::buildVersion(const std::string &osReleasePath)
{
    std::ifstream in(osReleasePath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("BUILD_ID=", 0) == 0) {
            // An empty BUILD_ID counts as missing, and the search goes on to the kernel release.
            std::string value = unquoted(line.substr(9));
            if (!value.empty())
                return value;
        }
    }
    utsname names{};
    if (uname(&names) == 0 && names.release[0] != '\0')
        return std::string(names.release);
    return std::nullopt;
}

} // namespace Platform
