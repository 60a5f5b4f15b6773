#pragma once
// MAC addresses for the hardware specs, "%02x:%02x:%02x:%02x:%02x:%02x"; asked anew each call.

#include <functional>
#include <optional>
#include <string>

// The address of the named interface; nullopt for no name, no such interface or no
// six-byte address.
std::optional<std::string> VDMACAddressForInterface(const char *interfaceName);
// The first interface that is not a loopback and has a non-zero address.
std::optional<std::string> VDCopyPrimaryMACAddressString();

// The address the hardware specs report: the first answer of "en0", the primary interface,
// "en1", "en2", "en3".
std::optional<std::string> VDHardwareMACAddress();
std::optional<std::string>
VDHardwareMACAddress(const std::function<std::optional<std::string>(const char *)> &forInterface,
                     const std::function<std::optional<std::string>()> &primary);
