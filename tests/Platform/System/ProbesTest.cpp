/*
 * Points Probes at small made-up trees of the files it reads below /sys, /proc, /etc and
 * /usr/share, and checks the facts it draws from them. Each tree holds just what its test needs,
 * and what is missing must show as an empty or zero answer. The choice among devices and network
 * interfaces is also tested on plain lists, without files. A few checks use the real machine,
 * where the outcome is not known beforehand, and so look at the form of an answer or compare it
 * with systemd's.
 */
#include "Platform/System/Probes.hpp"

#include "tests/Platform/System/Files.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>
#include <net/if.h>
#include <regex>
#include <systemd/sd-id128.h>
#include <unistd.h>

using namespace Platform;
using OrvelleTest::writeFile;
namespace fs = std::filesystem;

namespace {

// Upper case only, so an identifier passed on in lower case does not match.
const std::regex uuidPattern("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");

void writePciDevice(const fs::path &root, const std::string &slot, const std::string &cls,
                    const std::string &vendor, const std::string &device)
{
    const fs::path folder = root / "sys/bus/pci/devices" / slot;
    writeFile(folder / "class", cls + "\n");
    writeFile(folder / "vendor", vendor + "\n");
    writeFile(folder / "device", device + "\n");
}

} // namespace

TEST(Probes, ReadsMachineFactsFromAFixtureTree)
{
    const fs::path root = OrvelleTest::makeTemporaryFolder("probes");
    writeFile(root / "sys/class/dmi/id/product_name", "Example Book Pro 14\n");
    // The blanks on both sides and the newline must be trimmed from the serial number.
    writeFile(root / "sys/class/dmi/id/product_serial", "  SN-1234 \n");
    writeFile(root / "sys/class/dmi/id/product_uuid", "4c4c4544-0042-3510-8052-b4c04f4a4a32\n");
    writeFile(root / "proc/cpuinfo",
              "processor\t: 0\nmodel name\t: Example CPU @ 2.30GHz\ncpu MHz\t\t: 800.000\n\n"
              "processor\t: 1\nmodel name\t: Example CPU @ 2.30GHz\ncpu MHz\t\t: 2299.998\n");
    // cpufreq counts in kHz: 4700000 / 1000 gives the 4700 MHz expected below, which go before the
    // "cpu MHz" lines of cpuinfo.
    writeFile(root / "sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4700000\n");
    // Both ends of a range count: 0-3 is four, 6 is one and 8-9 is two, together 7.
    writeFile(root / "sys/devices/system/cpu/online", "0-3,6,8-9\n");
    writeFile(root / "proc/meminfo", "MemTotal:       16303608 kB\nMemFree:          100 kB\n");

    const Probes probes(root.string());
    EXPECT_EQ(probes.productName(), "Example Book Pro 14");
    EXPECT_EQ(probes.productSerial(), "SN-1234");
    EXPECT_EQ(probes.productUUID(), "4C4C4544-0042-3510-8052-B4C04F4A4A32");
    EXPECT_EQ(probes.cpuName(), "Example CPU @ 2.30GHz");
    EXPECT_EQ(probes.cpuFrequencyMHz(), 4700u);
    EXPECT_EQ(probes.coreCount(), 7u);
    EXPECT_EQ(probes.memoryBytes(), 16303608ull * 1024);

    // Without cpufreq (virtual machines) the fastest "cpu MHz" stands in.
    fs::remove_all(root / "sys/devices/system/cpu/cpu0/cpufreq");
    // The larger of 800.000 and 2299.998 is cut to whole MHz, not rounded up to 2300.
    EXPECT_EQ(probes.cpuFrequencyMHz(), 2299u);
}

TEST(Probes, EmptyTreeAnswersNothing)
{
    const Probes probes(OrvelleTest::makeTemporaryFolder("probes").string());
    EXPECT_FALSE(probes.productName());
    EXPECT_FALSE(probes.productSerial());
    EXPECT_FALSE(probes.productUUID());
    EXPECT_FALSE(probes.cpuName());
    EXPECT_FALSE(probes.cpuFrequencyMHz());
    // An unreadable list of cores gives 0, where the facts around it have no value.
    EXPECT_EQ(probes.coreCount(), 0u);
    EXPECT_FALSE(probes.memoryBytes());
    EXPECT_TRUE(probes.pciDevices().empty());
    EXPECT_FALSE(probes.videoMemoryBytes());
}

TEST(Probes, UuidFallsBackToAKeyedMachineId)
{
    const fs::path root = OrvelleTest::makeTemporaryFolder("probes");
    // The tree has no product_uuid, so the machine id is all there is to derive an identifier
    // from.
    writeFile(root / "etc/machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    const auto uuid = Probes(root.string()).productUUID();
    ASSERT_TRUE(uuid);
    EXPECT_TRUE(std::regex_match(*uuid, uuidPattern)) << *uuid;
    // The raw machine id must not show through.
    EXPECT_EQ(uuid->find("3D1219C7"), std::string::npos);
    // A new Probes must give the same identifier again, so nothing random or kept in the object
    // may enter it.
    EXPECT_EQ(*uuid, Probes(root.string()).productUUID());

    // Nothing at all, three characters, 31 digits instead of 32, and 32 characters of which the
    // last is no hexadecimal digit.
    for (const char *bad : {"", "xyz", "3d1219c7c4c5404aaa1f6d2a48adfda", "3d1219c7c4c5404aaa1f6d2a48adfdag"})
        EXPECT_FALSE(Probes::applicationSpecificId(bad)) << bad;
}

TEST(Probes, KeyedMachineIdMatchesSystemd)
{
    // readFile keeps the newline at the end of the file, so applicationSpecificId has to accept an
    // id that is followed by one.
    const auto machineId = OrvelleTest::readFile("/etc/machine-id");
    // Has to be the key that applicationSpecificId uses, because the two results are compared; a
    // change to one must be made to the other.
    sd_id128_t key = {
        {0xf4, 0x40, 0x30, 0x08, 0x6a, 0x69, 0x4c, 0xe5, 0x8f, 0x4e, 0x30, 0x31, 0x4d, 0xbe, 0x34, 0x5f}};
    sd_id128_t expected;
    if (machineId.empty() || sd_id128_get_machine_app_specific(key, &expected) < 0)
        GTEST_SKIP() << "no machine id";
    std::array<std::uint8_t, 16> bytes;
    std::copy(std::begin(expected.bytes), std::end(expected.bytes), bytes.begin());
    EXPECT_EQ(Probes::applicationSpecificId(machineId), Probes::formatUUID(bytes));
}

TEST(Probes, ListsDisplayDevicesInSlotOrderWithNames)
{
    const fs::path root = OrvelleTest::makeTemporaryFolder("probes");
    // Written out of slot order: the result must begin with 0000:00:02.0 all the same. The device
    // of class 0x040300 is no display and must drop out.
    writePciDevice(root, "0000:01:00.0", "0x030000", "0x10de", "0x0863");
    writePciDevice(root, "0000:00:02.0", "0x030000", "0x8086", "0x9a49");
    writePciDevice(root, "0000:02:00.0", "0x030200", "0x10de", "0x1eb8");
    writePciDevice(root, "0000:00:1f.3", "0x040300", "0x8086", "0xa0c8");
    writeFile(root / "sys/bus/pci/devices/0000:03:00.0/class", "0x030000"); // no ids: skipped
    // The list holds traps for a simple search. The line with two tabs names a subsystem, not a
    // device, and the 9a49 at the end stands below a class, not below vendor 8086. Device 9a49 of
    // that vendor is therefore not listed, and its name must come out as Unknown.
    writeFile(root / "usr/share/misc/pci.ids", "# comment\n"
                                               "10de  NVIDIA Corporation\n"
                                               "\t0863  C79 [GeForce 9400M]\n"
                                               "\t\t106b 00aa  MacBook5,1\n"
                                               "8086  Intel Corporation\n"
                                               "\t9a40  Other\n"
                                               "C 03  Display controller\n"
                                               "\t9a49  not a device\n");

    const auto displays = Probes(root.string()).displayDevices();
    ASSERT_EQ(displays.size(), 3u);
    EXPECT_EQ(displays[0].slot, "0000:00:02.0");
    EXPECT_EQ(displays[0].vendor, 0x8086);
    EXPECT_EQ(displays[0].device, 0x9a49);
    EXPECT_EQ(displays[0].name, "Unknown");
    EXPECT_EQ(displays[1].name, "C79 [GeForce 9400M]");
    EXPECT_EQ(displays[1].classCode, 0x030000u);
    EXPECT_EQ(displays[2].classCode, 0x030200u);
}

TEST(Probes, DisplayFilterKeepsOnlyDisplayClasses)
{
    // The base class is the top byte of three: 0x03 in 0x030000, 0x038000 and 0x030200, but 0x02
    // in 0x020000. Read the same way, 0x0300 is 0x000300 with base class 0, so "d" is dropped.
    const std::vector<PciDevice> devices{
        {"a", 0x030000, 0x1002, 0x6810, "VGA"},      {"b", 0x038000, 0x1002, 1, "other display"},
        {"c", 0x020000, 0x8086, 2, "network"},       {"d", 0x0300, 0x8086, 3, "old class without prefix"},
        {"e", 0x030200, 0x10de, 4, "3D controller"},
    };
    std::vector<std::string> kept;
    for (const auto &d : Probes::displayDevicesFrom(devices))
        kept.push_back(d.slot);
    EXPECT_EQ(kept, (std::vector<std::string>{"a", "b", "e"}));
}

TEST(Probes, VideoMemoryIsTheLargestCard)
{
    const fs::path root = OrvelleTest::makeTemporaryFolder("probes");
    writeFile(root / "sys/class/drm/card0/device/mem_info_vram_total", "536870912\n");
    writeFile(root / "sys/class/drm/card1/device/mem_info_vram_total", "8589934592\n");
    // A connector of card1, not a card. Its number is the largest here and would win if it were
    // counted.
    writeFile(root / "sys/class/drm/card1-DP-1/device/mem_info_vram_total", "99999999999\n");
    // A card that reports no video memory is passed over and does not spoil the answer.
    writeFile(root / "sys/class/drm/card2/device/vendor", "0x8086\n");
    EXPECT_EQ(Probes(root.string()).videoMemoryBytes(), 8589934592ull);
}

TEST(Probes, PrimaryMacAddressSkipsLoopbackAndEmptyAddresses)
{
    using Bytes = std::vector<std::uint8_t>;
    // The first usable address wins: tun0 has none, dummy0 has only zeros and ib0 has 20 bytes
    // instead of 6, which leaves enp3s0 ahead of wlan0.
    const std::vector<NetworkInterface> interfaces{
        {"lo", IFF_LOOPBACK | IFF_UP, Bytes(6, 0)},
        {"tun0", IFF_UP, {}},
        {"dummy0", IFF_UP, Bytes(6, 0)},
        {"ib0", IFF_UP, Bytes(20, 0x11)},
        {"enp3s0", IFF_UP, {0x00, 0x1B, 0x63, 0x0A, 0xFF, 0x07}},
        {"wlan0", IFF_UP, {0x02, 0, 0, 0, 0, 1}},
    };
    EXPECT_EQ(Probes::primaryMACAddressFrom(interfaces), "00:1b:63:0a:ff:07");
    EXPECT_FALSE(Probes::primaryMACAddressFrom({interfaces[0], interfaces[2]}));
    EXPECT_FALSE(Probes::formatMACAddress({1, 2, 3, 4, 5}));

    // The real machine: whatever getifaddrs gives must be well formed.
    if (const auto mac = Probes::primaryMACAddress()) {
        EXPECT_TRUE(std::regex_match(*mac, std::regex("^([0-9a-f]{2}:){5}[0-9a-f]{2}$"))) << *mac;
    }
    EXPECT_FALSE(Probes::macAddressOfInterface("no-such-interface"));
}

TEST(Probes, UserFacts)
{
    EXPECT_FALSE(Probes::userName().empty());
    EXPECT_FALSE(Probes::hostName().empty());
    // Root counts as an administrator on any machine; for another user the answer depends on the
    // machine, so nothing is expected.
    if (getuid() == 0) {
        EXPECT_TRUE(Probes::isAdminUser());
    }
}
