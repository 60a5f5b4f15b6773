#pragma once
// Questions about the machine, its user and the running process. Identity and hardware
// answers are cached for the process once a read succeeds; a failed read is tried again on
// the next call. Safe to call from any thread.

#include <optional>
#include <string>
#include <sys/types.h>

// No PowerPC machine and no Rosetta translation exist here.
bool VDIsPowerPC();
bool VDIsTranslated();
// Root, or a member of "sudo", "admin" or "wheel"; decided by the first call.
bool VDIsAdminUser();
// An administrator who can create a file in the system applications folder; never tried for
// other users. Decided by the first call made as an administrator.
bool VDCanWriteApplicationsFolder();

std::optional<std::string> VDHardwareModel();
std::optional<std::string> VDPlatformSerialNumber();
std::optional<std::string> VDPlatformUUID();
// Decimal MHz.
std::optional<std::string> VDCPUFrequencyMHz();
// Largest dedicated video memory of any DRM card in decimal MB; nullopt where no card tells.
std::optional<std::string> VDMaxVideoMemoryMB();
// No Metal devices exist here: always empty.
std::string VDMetalGPUFamilies();

// The parent of the process, or -1 when it cannot be read.
pid_t VDParentProcessID(pid_t pid);
bool VDIsSandboxed();
