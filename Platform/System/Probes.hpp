#pragma once
// Questions about the machine, its user and its hardware, answered from sysfs, procfs,
// /etc and getifaddrs. The file-system root is injectable so that tests read fixture trees.
// Every probe answers nullopt (or an empty list) when the system does not tell.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

struct PciDevice {
    std::string slot;            // "0000:01:00.0"
    std::uint32_t classCode = 0; // 24 bits: class, subclass, programming interface
    std::uint16_t vendor = 0;
    std::uint16_t device = 0;
    std::string name; // from the PCI id database when present, else "Unknown"
};

struct NetworkInterface {
    std::string name;
    unsigned flags = 0; // IFF_*
    std::vector<std::uint8_t> hardwareAddress;
};

class Probes {
  public:
    explicit Probes(std::string root = "/");

    // DMI product name ("ThinkPad X1 Carbon Gen 9").
    std::optional<std::string> productName() const;
    // DMI serial number; readable by root only, nullopt otherwise.
    std::optional<std::string> productSerial() const;
    // DMI product UUID when readable, else an identifier derived from the machine id; upper
    // case, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX". The machine id itself must not leave the
    // machine, so it is keyed with this program's own identifier (as systemd's
    // sd_id128_get_machine_app_specific does) instead of being passed on as it is.
    std::optional<std::string> productUUID() const;

    std::optional<std::string> cpuName() const;
    // Highest clock of the first CPU (cpufreq), else the highest "cpu MHz" of /proc/cpuinfo.
    std::optional<std::uint64_t> cpuFrequencyMHz() const;
    unsigned coreCount() const; // online logical CPUs; 0 when unknown
    std::optional<std::uint64_t> memoryBytes() const;

    std::vector<PciDevice> pciDevices() const; // in slot order
    std::vector<PciDevice> displayDevices() const { return displayDevicesFrom(pciDevices()); }
    // The display controllers (class 0x03xxxx) of a device list, order kept.
    static std::vector<PciDevice> displayDevicesFrom(const std::vector<PciDevice> &devices);
    // Largest dedicated video memory of any DRM card (mem_info_vram_total), in bytes.
    std::optional<std::uint64_t> videoMemoryBytes() const;

    static std::vector<NetworkInterface> networkInterfaces();
    static std::optional<std::string> macAddressOfInterface(const std::string &name);
    // The first interface that is not a loopback and has a non-zero hardware address.
    static std::optional<std::string> primaryMACAddress();
    static std::optional<std::string> primaryMACAddressFrom(const std::vector<NetworkInterface> &interfaces);
    // "%02x:%02x:%02x:%02x:%02x:%02x"; nullopt unless exactly six bytes.
    static std::optional<std::string> formatMACAddress(const std::vector<std::uint8_t> &bytes);

    // Root, or a member of "sudo", "admin" or "wheel".
    static bool isAdminUser();
    static std::string userName();
    static std::string hostName();

    // The identifier derived from a 32-hex-digit machine id (see productUUID).
    static std::optional<std::string> applicationSpecificId(const std::string &machineId);
    static std::string formatUUID(const std::array<std::uint8_t, 16> &bytes);

  private:
    std::optional<std::string> readTrimmed(const std::string &relativePath) const;
    std::string path(const std::string &relativePath) const;

    std::string root_;
};

} // namespace Platform
