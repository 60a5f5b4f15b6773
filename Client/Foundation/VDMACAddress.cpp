/*
 * Looks up MAC addresses through the platform probes. The search order lives in the overload that
 * takes two functions; the one without parameters passes it the real lookups.
 */
#include "Client/Foundation/VDMACAddress.hpp"

#include "Platform/System/Probes.hpp"

std::optional<std::string> VDMACAddressForInterface(const char *interfaceName)
{
    if (!interfaceName)
        return std::nullopt;
    return Platform::Probes::macAddressOfInterface(interfaceName);
}

std::optional<std::string> VDCopyPrimaryMACAddressString()
{
    return Platform::Probes::primaryMACAddress();
}

std::optional<std::string> VDHardwareMACAddress()
{
    return VDHardwareMACAddress(VDMACAddressForInterface, VDCopyPrimaryMACAddressString);
}

std::optional<std::string>
VDHardwareMACAddress(const std::function<std::optional<std::string>(const char *)> &forInterface,
                     const std::function<std::optional<std::string>()> &primary)
{
    if (auto address = forInterface("en0"))
        return address;
    if (auto address = primary())
        return address;
    // Reached only when "en0" and the primary interface both gave nothing; once "en1" answers,
    // "en2" is not asked.
    for (const char *name : {"en1", "en2", "en3"})
        if (auto address = forInterface(name))
            return address;
    return std::nullopt;
}
