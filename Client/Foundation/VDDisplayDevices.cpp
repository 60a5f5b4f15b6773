/*
 * Builds the display list from the machine's PCI devices. Each device is filtered by vendor and
 * class, its name is cleaned, and an entry with both ids in hexadecimal is appended; one pair of
 * chips can then turn the list round. The public call without arguments probes once and keeps the
 * result for the life of the process.
 */
#include "Client/Foundation/VDDisplayDevices.hpp"

#include "Client/Foundation/VDSystemProbes.hpp"
#include "Platform/Core/Utf16.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace {

bool isListedVendor(std::uint16_t vendor)
{
    return vendor == 0x1002 || vendor == 0x1022 || vendor == 0x10DE || vendor == 0x8086;
}

std::vector<std::string> splitAtCommas(const std::string &text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Text with n commas gives n + 1 parts, empty ones included.
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

std::string VDCleanDisplayDeviceName(const std::string &name)
{
    std::string text;
    std::copy_if(name.begin(), name.end(), std::back_inserter(text), [](char c) { return c != '\0'; });
    const char *space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    text = first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(space) - first + 1);

    // Offsets count bytes while the limit counts UTF-16 units, so the cut falls only where a code
    // point starts. After 31 units a character above 0xFFFF would make 33, so it is dropped whole
    // and 31 units remain. A cut equal to the text size means none has been made yet.
    std::size_t units = 0, cut = text.size();
    Platform::Utf16::forEachCodePoint(text, [&](char32_t codePoint, std::size_t offset, std::size_t) {
        const std::size_t width = codePoint > 0xFFFF ? 2 : 1;
        if (cut == text.size() && units + width > 32)
            cut = offset;
        units += width;
    });
    text.resize(cut);
    // A comma inside a name would read as the end of an entry, here and in the split below.
    std::replace(text.begin(), text.end(), ',', ' ');
    return text;
}

std::string VDPCIDisplayListFromDevices(const std::vector<Platform::PciDevice> &devices, bool translated)
{
    std::string list;
    for (const auto &device : devices) {
        if (!isListedVendor(device.vendor) || device.classCode != 0x030000)
            continue;
        std::string name = device.name;
        if (device.vendor == 0x1002 && device.device == 0x6810 && name.find("Unknown") != std::string::npos &&
            translated)
            name = "AMD Radeon R9 Emulated";
        if (!list.empty())
            list += ",";
        list +=
            fmt::format("{}+0x{:04x}+0x{:04x}", VDCleanDisplayDeviceName(name), device.vendor, device.device);

        // These two NVIDIA chips come in the opposite order of the one the store expects.
        const auto first = list.find("+0x10de+0x0863"), second = list.find("+0x10de+0x0647");
        // The whole list is reversed, not just the pair: "A+0x10de+0x0863,B+0x10de+0x0647" becomes
        // "B+0x10de+0x0647,A+0x10de+0x0863". The test then fails for later devices, which are
        // appended at the end as usual.
        if (first != std::string::npos && second != std::string::npos && first < second) {
            auto entries = splitAtCommas(list);
            std::reverse(entries.begin(), entries.end());
            list = fmt::format("{}", fmt::join(entries, ","));
        }
    }
    return list.empty() ? "Unknown+0x00+0x00" : list;
}

std::string VDPCIDisplayDevices()
{
    static const std::string list =
        VDPCIDisplayListFromDevices(Platform::Probes().pciDevices(), VDIsTranslated());
    return list;
}
