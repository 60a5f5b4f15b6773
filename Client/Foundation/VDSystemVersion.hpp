#pragma once
// Which macOS version the program runs as (on Linux: the emulated version), read once and
// kept for the process.

#include <cstdint>
#include <optional>
#include <string>

struct VDVersionComponents {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::uint32_t patch = 0;
};

// Fills each given out-parameter; null ones are skipped. The version is read once.
void VDSystemVersionComponents(std::int32_t *major, std::int32_t *minor, std::uint32_t *patch);

// "major.minor.patch".
std::string VDSystemVersionString();

// The system's build version, or nullopt.
std::optional<std::string> VDSystemBuildVersion();

// Whether the version is at least major.minor (the patch number is not looked at).
bool VDIsVersionAtLeast(const VDVersionComponents &version, std::int32_t major, std::int32_t minor);

bool VDIsSystemAtLeast15();
bool VDIsSystemAtLeast14();
bool VDIsSystemAtLeast13();
bool VDIsSystemAtLeast12();
bool VDIsSystemAtLeast11();
bool VDIsSystemAtLeast10_15();
bool VDIsSystemAtLeast10_14();
bool VDIsSystemAtLeast10_13();
bool VDIsSystemAtLeast10_12();
bool VDIsSystemAtLeast10_11();
bool VDIsSystemAtLeast10_10();
bool VDIsSystemAtLeast10_9();
