#pragma once
// The PCI display list of the hardware specs: "name+0xvvvv+0xdddd" entries joined by ",".

#include "Platform/System/Probes.hpp"

#include <string>
#include <vector>

// The list over the machine's PCI devices, decided by the first call and kept.
std::string VDPCIDisplayDevices();

// The list over the given devices: VGA-compatible display controllers of AMD, NVIDIA and
// Intel, names cleaned; "Unknown+0x00+0x00" when none qualifies.
std::string VDPCIDisplayListFromDevices(const std::vector<Platform::PciDevice> &devices, bool translated);

// Without NULs and surrounding white space, at most 32 UTF-16 units, commas made blanks.
std::string VDCleanDisplayDeviceName(const std::string &name);
