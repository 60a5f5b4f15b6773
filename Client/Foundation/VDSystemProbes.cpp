/*
 * Answers questions about the machine, its user and processes, mostly through the platform probes.
 * Hardware and identity strings go through a RetryingCache, one static per function, so a nullopt
 * is asked for again and a value is kept. The administrator and folder checks are local statics
 * instead, which keep their first result even if it is false. The parent process is read afresh on
 * each call.
 */
#include "Client/Foundation/VDSystemProbes.hpp"

#include "Client/Foundation/DirectoryLocations.hpp"
#include "Platform/System/Probes.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

// Keeps the first successful answer. The lock is held while computing, so a caller that
// arrives during the first computation gets its answer.
class RetryingCache {
  public:
    // compute runs with the non-recursive mutex held, so it must not call get on the same cache.
    std::optional<std::string> get(const std::function<std::optional<std::string>()> &compute)
    {
        std::lock_guard lock(mutex_);
        if (!value_)
            value_ = compute();
        return value_;
    }

  private:
    std::mutex mutex_;
    std::optional<std::string> value_;
};

// Keeps nullopt as nullopt, so that the cache still sees a failed read as one to repeat.
std::optional<std::string> decimal(const std::optional<std::uint64_t> &number)
{
    return number ? std::optional(std::to_string(*number)) : std::nullopt;
}

} // namespace

bool VDIsPowerPC()
{
    return false;
}

bool VDIsTranslated()
{
    return false;
}

bool VDIsAdminUser()
{
    static const bool admin = Platform::Probes::isAdminUser();
    return admin;
}

bool VDCanWriteApplicationsFolder()
{
    if (!VDIsAdminUser())
        return false;
    static const bool writable = [] {
        const auto folder =
            DirectoryLocations::standardFolder(DirectoryLocations::SearchPathDirectory::Applications,
                                               DirectoryLocations::SearchPathDomain::Local);
        if (!folder)
            return false;
        std::random_device device;
        std::array<std::uint8_t, 16> bytes{};
        for (auto &byte : bytes)
            byte = static_cast<std::uint8_t>(device());
        // Sixteen random bytes make a clash with an existing name very unlikely.
        const std::string probe = *folder + "/." + Platform::Probes::formatUUID(bytes);
        // The "x" makes fopen fail if the file exists, so the probe cannot truncate one, and the
        // unlink below removes only a file created here.
        FILE *file = std::fopen(probe.c_str(), "wx");
        if (!file)
            return false;
        std::fclose(file);
        unlink(probe.c_str());
        return true;
    }();
    return writable;
}

std::optional<std::string> VDHardwareModel()
{
    static RetryingCache cache;
    return cache.get([] { return Platform::Probes().productName(); });
}

std::optional<std::string> VDPlatformSerialNumber()
{
    static RetryingCache cache;
    return cache.get([] { return Platform::Probes().productSerial(); });
}

std::optional<std::string> VDPlatformUUID()
{
    static RetryingCache cache;
    return cache.get([] { return Platform::Probes().productUUID(); });
}

std::optional<std::string> VDCPUFrequencyMHz()
{
    static RetryingCache cache;
    return cache.get([] { return decimal(Platform::Probes().cpuFrequencyMHz()); });
}

std::optional<std::string> VDMaxVideoMemoryMB()
{
    static RetryingCache cache;
    return cache.get([] {
        const auto bytes = Platform::Probes().videoMemoryBytes();
        // Whole units of 1024 * 1024 bytes, rounded down: 1,610,700,000 bytes become "1536".
        return bytes ? decimal(*bytes / (1024 * 1024)) : std::nullopt;
    });
}

std::string VDMetalGPUFamilies()
{
    return {};
}

pid_t VDParentProcessID(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A process that has ended has no such file, and the read fails here.
    if (!std::getline(stat, line))
        return -1;
    // The command name may hold blanks and parentheses: the fields go on after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    // The state comes first and the parent second: "42 (a) b) S 7 42" leaves " S 7 42", which
    // gives 7.
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    long parent = -1;
    if (!(fields >> state >> parent))
        return -1;
    return static_cast<pid_t>(parent);
}

bool VDIsSandboxed()
{
    return false;
}
