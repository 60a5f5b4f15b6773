#pragma once
// The macOS version the program behaves as. Version gates of the system compare against
// macOS versions, so on Linux an emulated version answers: 14.0.0 unless set otherwise.
// ORVELLE_EMULATED_MACOS_VERSION in the environment wins over the setter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

struct OperatingSystemVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
    auto operator<=>(const OperatingSystemVersion &) const = default;
};

class SystemVersion {
public:
    static constexpr const char *environmentVariable = "ORVELLE_EMULATED_MACOS_VERSION";
    static constexpr OperatingSystemVersion defaultVersion{14, 0, 0};

    // The emulated version: the environment override when it parses, else the set
    // version, else the default.
    static OperatingSystemVersion current();

    // Sets (or with nullopt clears) the configured version. Any thread.
    static void setEmulatedVersion(std::optional<OperatingSystemVersion> version);

    // "14", "13.5" or "10.15.7"; nullopt for anything else.
    static std::optional<OperatingSystemVersion> parse(std::string_view text);

    // The system's build: BUILD_ID of os-release, else the kernel release; nullopt when
    // neither is known.
    static std::optional<std::string> buildVersion(const std::string &osReleasePath = "/etc/os-release");
};

} // namespace Platform
