/*
 * Collects facts about the machine, its hardware, network interfaces and user from kernel files,
 * the C library and GLib. The hardware methods go through path(), which places each file below a
 * configurable root, so they can run against a prepared folder tree; the static methods ask the
 * running system or work only on their arguments. Small parsers turn file text into numbers and
 * reject malformed input with an empty optional, which callers answer with a fallback source, a
 * skipped entry or an empty result. The class stores only the root, so each call reads its files
 * again.
 */
#include "Platform/System/Probes.hpp"

#include "Platform/Core/TrimmedText.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <grp.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Platform {

namespace {

// This program's key for identifiers derived from the machine id; fixed for good, since a
// new key gives every machine a new identifier.
constexpr std::array<std::uint8_t, 16> applicationKey{0xf4, 0x40, 0x30, 0x08, 0x6a, 0x69, 0x4c, 0xe5,
                                                      0x8f, 0x4e, 0x30, 0x31, 0x4d, 0xbe, 0x34, 0x5f};

// Accepts an optional 0x prefix, as sysfs writes it: "0x10de" gives 4318. The limit of 16 digits
// is exactly what 64 bits hold, so the conversion cannot overflow and throw.
std::optional<std::uint64_t> parseHex(const std::string &text)
{
    std::string digits = trimmedText(text);
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
        digits = digits.substr(2);
    if (digits.empty() || digits.size() > 16 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return std::stoull(digits, nullptr, 16);
}

// Every number of up to 19 digits fits in 64 bits, while some with 20 do not, so the limit keeps
// std::stoull from throwing. A sign, a point or a unit after the number gives an empty result.
std::optional<std::uint64_t> parseDecimal(const std::string &text)
{
    const std::string digits = trimmedText(text);
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(digits);
}

std::optional<std::uint64_t> parsed(const std::optional<std::string> &text,
                                    std::optional<std::uint64_t> (*parse)(const std::string &))
{
    return text ? parse(*text) : std::nullopt;
}

// Value of the first "key : value" line with this key (cpuinfo, meminfo).
std::vector<std::string> valuesOf(const std::string &file, const std::string &key)
{
    // Every match is kept in file order: a key repeated per processor yields one entry each, which
    // cpuFrequencyMHz() compares and coreCount() counts. An unreadable file yields none.
    std::vector<std::string> values;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && trimmedText(line.substr(0, colon)) == key)
            values.push_back(trimmedText(line.substr(colon + 1)));
    }
    return values;
}

// Count of CPUs in a list such as "0-3,6,8-11".
std::optional<unsigned> countCpuList(const std::string &list)
{
    // For "0-3,6,8-11" the ranges add 4, 1 and 4, giving 9. A part without a dash is its own first
    // and last CPU; one malformed or reversed part rejects the whole list rather than giving a
    // partial count.
    unsigned count = 0;
    std::istringstream ranges(trimmedText(list));
    for (std::string range; std::getline(ranges, range, ',');) {
        const auto dash = range.find('-');
        const auto first = parseDecimal(range.substr(0, dash));
        const auto last = dash == std::string::npos ? first : parseDecimal(range.substr(dash + 1));
        if (!first || !last || *last < *first)
            return std::nullopt;
        count += static_cast<unsigned>(*last - *first + 1);
    }
    return count ? std::optional(count) : std::nullopt;
}

// Device name from a pci.ids database: vendor lines at column 0, device lines after one tab.
std::string pciName(const std::vector<std::string> &databases, std::uint16_t vendor, std::uint16_t device)
{
    char vendorKey[5], deviceKey[6];
    std::snprintf(vendorKey, sizeof vendorKey, "%04x", vendor);
    std::snprintf(deviceKey, sizeof deviceKey, "\t%04x", device);
    for (const std::string &database : databases) {
        std::ifstream in(database);
        bool inVendor = false;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            if (line[0] != '\t') {
                // A second vendor line ends the wanted block, since a vendor's devices directly
                // follow it. The outer loop then stops too, so the next database is read only when
                // this one lacks the vendor.
                if (inVendor)
                    break;
                inVendor = line.rfind(vendorKey, 0) == 0 && line.size() > 4 && line[4] == ' ';
                if (line[0] == 'C' && line[1] == ' ')
                    break; // class list follows the vendors
                continue;
            }
            // Subsystem lines start with two tabs and cannot match the key of one tab and four
            // digits. The space must be at index 5, just before the name.
            if (inVendor && line.rfind(deviceKey, 0) == 0 && line.size() > 5 && line[5] == ' ')
                return trimmedText(line.substr(5));
        }
        if (inVendor)
            break;
    }
    return "Unknown";
}

} // namespace

Probes::Probes(std::string root) : root_(std::move(root)) {}

// Pass the path without a leading slash: joining an absolute path would replace the root instead
// of extending it.
std::string Probes::path(const std::string &relativePath) const
{
    return (fs::path(root_) / relativePath).string();
}

// Missing, unreadable and blank files all come back as an empty optional, so callers need just one
// check before they fall back.
std::optional<std::string> Probes::readTrimmed(const std::string &relativePath) const
{
    std::ifstream in(path(relativePath));
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    std::string value = trimmedText(text.str());
    if (value.empty())
        return std::nullopt;
    return value;
}

std::optional<std::string> Probes::productName() const
{
    return readTrimmed("sys/class/dmi/id/product_name");
}

std::optional<std::string> Probes::productSerial() const
{
    return readTrimmed("sys/class/dmi/id/product_serial");
}

// Both sources give uppercase text: the firmware value is converted here and formatUUID() prints
// capitals. The machine id itself is not returned, only the value derived from it.
std::optional<std::string> Probes::productUUID() const
{
    if (auto uuid = readTrimmed("sys/class/dmi/id/product_uuid")) {
        std::transform(uuid->begin(), uuid->end(), uuid->begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return uuid;
    }
    if (const auto machineId = readTrimmed("etc/machine-id"))
        return applicationSpecificId(*machineId);
    return std::nullopt;
}

std::optional<std::string> Probes::applicationSpecificId(const std::string &machineId)
{
    const std::string hex = trimmedText(machineId);
    if (hex.size() != 32 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    // The machine id is the HMAC key and the application key the message, so the result is stable
    // per machine while the machine id cannot be read back from it. Swapping the two would change
    // every identifier.
    std::array<std::uint8_t, 16> key{};
    for (std::size_t i = 0; i < 16; ++i)
        key[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(i * 2, 2), nullptr, 16));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), applicationKey.data(),
              applicationKey.size(), digest, &length) ||
        length < 16)
        return std::nullopt;
    std::array<std::uint8_t, 16> id{};
    std::copy_n(digest, 16, id.begin());
    // A random-style (version 4, variant 1) UUID, as systemd makes it.
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);
    // The two top bits become 10 and the other six survive, so 0xFF turns into 0xBF; byte 6 above
    // keeps its low half in the same way, 0xAB turning into 0x4B.
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
    return formatUUID(id);
}

std::string Probes::formatUUID(const std::array<std::uint8_t, 16> &b)
{
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::optional<std::string> Probes::cpuName() const
{
    const auto names = valuesOf(path("proc/cpuinfo"), "model name");
    if (names.empty() || names.front().empty())
        return std::nullopt;
    return names.front();
}

// The sysfs file gives kHz, so 3600000 becomes 3600. The cpuinfo figures vary with load, so the
// fallback takes the highest among the processors, with the fraction cut off: "3599.998" counts as
// 3599.
std::optional<std::uint64_t> Probes::cpuFrequencyMHz() const
{
    if (const auto text = readTrimmed("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) {
        if (const auto kHz = parseDecimal(*text); kHz && *kHz > 0)
            return *kHz / 1000;
    }
    std::optional<std::uint64_t> best;
    for (const std::string &value : valuesOf(path("proc/cpuinfo"), "cpu MHz")) {
        const auto whole = parseDecimal(value.substr(0, value.find('.')));
        if (whole && *whole > 0 && (!best || *whole > *best))
            best = whole;
    }
    return best;
}

// Counts logical processors that are online, so a core with two threads counts twice. The result
// is 0 when neither source can be read.
unsigned Probes::coreCount() const
{
    if (const auto list = readTrimmed("sys/devices/system/cpu/online")) {
        if (const auto count = countCpuList(*list))
            return *count;
    }
    return static_cast<unsigned>(valuesOf(path("proc/cpuinfo"), "processor").size());
}

std::optional<std::uint64_t> Probes::memoryBytes() const
{
    const auto values = valuesOf(path("proc/meminfo"), "MemTotal");
    if (values.empty())
        return std::nullopt;
    // The value looks like "16384 kB"; the part before the space times 1024 gives 16777216 bytes.
    const auto kB = parseDecimal(values.front().substr(0, values.front().find(' ')));
    if (!kB)
        return std::nullopt;
    return *kB * 1024;
}

std::vector<PciDevice> Probes::pciDevices() const
{
    std::vector<PciDevice> devices;
    std::error_code ec;
    const fs::path folder = path("sys/bus/pci/devices");
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        const std::string slot = entry.path().filename().string();
        const std::string base = "sys/bus/pci/devices/" + slot + "/";
        const auto classCode = parsed(readTrimmed(base + "class"), parseHex);
        const auto vendor = parsed(readTrimmed(base + "vendor"), parseHex);
        const auto device = parsed(readTrimmed(base + "device"), parseHex);
        if (!classCode || !vendor || !device)
            continue;
        PciDevice record;
        record.slot = slot;
        record.classCode = static_cast<std::uint32_t>(*classCode);
        record.vendor = static_cast<std::uint16_t>(*vendor);
        record.device = static_cast<std::uint16_t>(*device);
        devices.push_back(std::move(record));
    }
    std::sort(devices.begin(), devices.end(), [](const auto &a, const auto &b) { return a.slot < b.slot; });
    const std::vector<std::string> databases{path("usr/share/misc/pci.ids"),
                                             path("usr/share/hwdata/pci.ids")};
    for (PciDevice &device : devices)
        device.name = pciName(databases, device.vendor, device.device);
    return devices;
}

std::vector<PciDevice> Probes::displayDevicesFrom(const std::vector<PciDevice> &devices)
{
    std::vector<PciDevice> displays;
    // The class code has three bytes with the base class on top: 0x030200 shifted by 16 gives 0x03
    // and is kept, 0x020000 gives 0x02 and is dropped.
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(displays),
                 [](const PciDevice &d) { return (d.classCode >> 16) == 0x03; });
    return displays;
}

// Cards without a readable size are passed over, and the result is empty if none has one. Several
// cards are not added up; the largest single value wins.
std::optional<std::uint64_t> Probes::videoMemoryBytes() const
{
    std::optional<std::uint64_t> largest;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(path("sys/class/drm"), ec)) {
        const std::string card = entry.path().filename().string();
        // "card0" is a device; "card0-HDMI-A-1" one of its connectors.
        if (card.rfind("card", 0) != 0 || card.find('-') != std::string::npos)
            continue;
        const auto bytes =
            parsed(readTrimmed("sys/class/drm/" + card + "/device/mem_info_vram_total"), parseDecimal);
        if (bytes && (!largest || *bytes > *largest))
            largest = bytes;
    }
    return largest;
}

std::vector<NetworkInterface> Probes::networkInterfaces()
{
    std::vector<NetworkInterface> interfaces;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return interfaces;
    for (const ifaddrs *item = list; item; item = item->ifa_next) {
        // getifaddrs lists an interface once per address; the AF_PACKET entry is the one with the
        // hardware address, and an entry without an address carries a null pointer.
        if (!item->ifa_addr || item->ifa_addr->sa_family != AF_PACKET || !item->ifa_name)
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(item->ifa_addr);
        const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
        interfaces.push_back({item->ifa_name, item->ifa_flags,
                              std::vector<std::uint8_t>(link->sll_addr, link->sll_addr + length)});
    }
    freeifaddrs(list);
    return interfaces;
}

std::optional<std::string> Probes::formatMACAddress(const std::vector<std::uint8_t> &b)
{
    if (b.size() != 6)
        return std::nullopt;
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    return text;
}

std::optional<std::string> Probes::macAddressOfInterface(const std::string &name)
{
    for (const NetworkInterface &interface : networkInterfaces())
        if (interface.name == name)
            return formatMACAddress(interface.hardwareAddress);
    return std::nullopt;
}

// Takes the first interface in list order that is not loopback and has a six-byte address other
// than all zeros. Whether the interface is up plays no part.
std::optional<std::string> Probes::primaryMACAddressFrom(const std::vector<NetworkInterface> &interfaces)
{
    for (const NetworkInterface &interface : interfaces) {
        if (interface.flags & IFF_LOOPBACK)
            continue;
        const auto &bytes = interface.hardwareAddress;
        if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }))
            if (auto text = formatMACAddress(bytes))
                return text;
    }
    return std::nullopt;
}

std::optional<std::string> Probes::primaryMACAddress()
{
    return primaryMACAddressFrom(networkInterfaces());
}

bool Probes::isAdminUser()
{
    if (getuid() == 0)
        return true;
    const passwd *user = getpwuid(getuid());
    if (!user)
        return false;
    // Copied because getpwuid returns static storage that later lookups may overwrite.
    const std::string name = user->pw_name;
    const gid_t primary = user->pw_gid;
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When the array is too small the call fails and puts the needed size in count, so one retry
    // with that size follows.
    if (getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(name.c_str(), primary, groups.data(), &count) < 0)
            return false;
    }
    // Shrinking drops unused slots, which hold 0 and would otherwise be looked up as group 0.
    groups.resize(static_cast<std::size_t>(count));
    for (const gid_t gid : groups) {
        const group *entry = getgrgid(gid);
        if (!entry || !entry->gr_name)
            continue;
        const std::string groupName = entry->gr_name;
        if (groupName == "sudo" || groupName == "admin" || groupName == "wheel")
            return true;
    }
    return false;
}

std::string Probes::userName()
{
    if (const passwd *user = getpwuid(getuid()))
        return user->pw_name;
    return g_get_user_name();
}

std::string Probes::hostName()
{
    return g_get_host_name();
}

} // namespace Platform
