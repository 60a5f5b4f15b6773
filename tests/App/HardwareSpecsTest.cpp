/*
 * Checks how facts about the computer become one text of key=value entries joined by bars, and how
 * that text travels in the User-Agent header. Two tables fix the graphics and locale values. The
 * other tests give VDHardwareSpecs made-up probes, so the results do not depend on the machine; an
 * update asks the probes again, so changing a captured variable and updating shows the effect. The
 * last test replaces the agent while four threads read it.
 */
#include "Client/App/VDHardwareSpecs.hpp"
#include "Client/Foundation/CStrings.hpp"
#include "Client/Server/VDLongUserAgent.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// Two known values are joined with a comma. The all-unknown display text is dropped when the first
// value is there, but kept when it is all there is; with both empty the result is "Unknown".
TEST(HardwareSpecs, GraphicsValueTable)
{
    struct Case {
        const char *metal, *pci, *value;
    };
    const Case cases[] = {
        {"", "", "Unknown"},
        {"Mesa Intel", "", "Mesa Intel"},
        {"", "Intel+0x8086+0x9a49", "Intel+0x8086+0x9a49"},
        {"Mesa Intel", "Intel+0x8086+0x9a49", "Mesa Intel,Intel+0x8086+0x9a49"},
        {"Mesa Intel", "Unknown+0x00+0x00", "Mesa Intel"},
        {"", "Unknown+0x00+0x00", "Unknown+0x00+0x00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDHardwareGPUValue(c.metal, c.pci), c.value) << c.metal << " / " << c.pci;
}

// The part before the plus comes from the language, the region after it from the messages locale:
// de_DE with fr_CH gives de-DE+CH. Encodings and @ suffixes are cut off. C and POSIX count as
// English, and a messages locale of C leaves the region empty.
TEST(HardwareSpecs, LocaleValueTable)
{
    struct Case {
        const char *language, *messages, *value;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "de_DE.UTF-8", "de-DE+DE"},
        {"de_DE.UTF-8", "fr_CH.UTF-8", "de-DE+CH"},
        {"pt_BR", "pt_BR.utf8", "pt-BR+BR"},
        {"fr", "fr_FR@euro", "fr+FR"},
        {"sr_RS@latin", "C", "sr-RS+"},
        {"C", "C", "en+"},
        {"POSIX", "en_GB.UTF-8", "en+GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDLocaleSpecValue(c.language, c.messages), c.value) << c.language << " / " << c.messages;
}

namespace {

// Gives fixed answers for a whole computer; a test replaces just the probes it wants to vary
// before it builds the specs from them.
VDHardwareProbes fixedProbes()
{
    VDHardwareProbes probes;
    probes.model = [] { return std::optional<std::string>("ThinkPad"); };
    probes.processorCount = [] { return 8u; };
    probes.cpuFrequencyMHz = [] { return std::optional<std::string>("2400"); };
    probes.translated = [] { return false; };
    // 16 shifted by 30 is 16 GiB in bytes, which the specs report in MiB as ram=16384.
    probes.physicalMemoryBytes = [] { return std::uint64_t(16) << 30; };
    probes.homeVolumeFreeBytes = [] { return std::optional<std::uint64_t>((std::uint64_t(5) << 20) + 12345); };
    probes.maxVideoMemoryMB = [] { return std::optional<std::string>(); };
    probes.metalFamilies = [] { return std::string(); };
    probes.pciDisplays = [] { return std::string(); };
    probes.systemVersion = [] { return std::string("14.0.0"); };
    probes.locale = [] { return std::string("en-US+US"); };
    probes.macAddress = [] { return std::optional<std::string>(); };
    probes.machineIdentity = [] { return std::string("GUID-1"); };
    probes.identityReason = [] { return std::uint64_t(0x4000); };
    probes.webKitVersion = [] { return std::optional<std::string>(); };
    probes.anyScreenScaledTwice = [] { return false; };
    return probes;
}

} // namespace

TEST(HardwareSpecs, EntriesKeepTheirOrderAcrossUpdatesAndLateKeysGoLast)
{
    auto probes = fixedProbes();
    std::optional<std::string> webKit;
    // Captured by reference, so a later assignment reaches the probe at the next update.
    probes.webKitVersion = [&] { return webKit; };
    std::optional<std::uint64_t> freeBytes = 1 << 20;
    probes.homeVolumeFreeBytes = [&] { return freeBytes; };
    VDHardwareSpecs specs(probes);
    specs.update(true);
    // Missing answers are not treated alike: video memory becomes 0, the MAC address becomes
    // question marks, and WebKit gets no entry at all. In the cpu entry, 8 is the processor count,
    // 2400 the frequency and the last 0 means not translated.
    EXPECT_EQ(specs.asString(),
              "model=ThinkPad|cpu=i386,8,2400,0|ram=16384|hdd=1|vram=0|gpu=Unknown|osx=14.0.0|"
              "loc=en-US+US|mac=??:??:??:??:??:??|guid=GUID-1|reason=0x4000");
    webKit = "2.44.1";
    freeBytes = std::uint64_t(7) << 20;
    specs.update(true);
    // The first text had 11 entries and WebKit makes 12. The changed hdd value keeps index 3 while
    // the new key goes to the end.
    ASSERT_EQ(specs.entries().size(), 12u);
    EXPECT_EQ(specs.entries()[3], (std::pair<std::string, std::string>("hdd", "7")));
    EXPECT_EQ(specs.entries().back(), (std::pair<std::string, std::string>("WebKit", "2.44.1")));
    // A volume that cannot be read is not reported as a full disk.
    freeBytes.reset();
    specs.update(true);
    EXPECT_EQ(specs.entries()[3], (std::pair<std::string, std::string>("hdd", "")));
}

// The flag is static, so it outlasts this specs object and stays set for later tests in the same
// process.
TEST(HardwareSpecs, RetinaFlagIsSetByAScaledScreenAndStays)
{
    auto probes = fixedProbes();
    bool scaled = true;
    probes.anyScreenScaledTwice = [&] { return scaled; };
    VDHardwareSpecs specs(probes);
    specs.update(true);
    EXPECT_TRUE(VDHardwareSpecs::hasRetinaScreen());
    scaled = false;
    specs.update(true);
    EXPECT_TRUE(VDHardwareSpecs::hasRetinaScreen());
}

TEST(LongUserAgent, ReadersNeverSeeAHalfReplacedAgent)
{
    auto probes = fixedProbes();
    std::atomic<int> round{0};
    probes.model = [&] { return std::optional<std::string>("model-" + std::to_string(round.load())); };
    VDHardwareSpecs specs(probes);
    // Set once before the readers start; otherwise an agent not yet filled in would be counted as
    // torn.
    VDUpdateLongUserAgent(specs, "Agent/1");

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                Platform::HttpRequest request;
                VDSetUserAgentHeader(request);
                const auto agent = request.headers.value("User-Agent").value_or("");
                const auto open = agent.find(" (");
                // For "Agent/1 (...)" the opening is found at 7, so the encoded text starts at 9
                // and is 10 characters shorter than the whole. An empty agent never reaches
                // back(), because the search fails first.
                const auto decoded =
                    open == std::string::npos || agent.back() != ')'
                        ? std::nullopt
                        : CStrings::stringWithBase64String(agent.substr(open + 2, agent.size() - open - 3));
                if (!agent.starts_with("Agent/1 (") || !decoded || !decoded->starts_with("model=model-"))
                    ++torn;
            }
        });
    // Each round changes the model, so every replacement writes a different text and a mix of two
    // would not go unnoticed.
    for (int i = 1; i < 300; ++i) {
        round = i;
        VDUpdateLongUserAgent(specs, "Agent/1");
    }
    // The readers loop until this is set, so it must come before the joins.
    stop = true;
    for (auto &reader : readers)
        reader.join();
    EXPECT_EQ(torn, 0);
    const auto last = CStrings::stringWithBase64String(
        VDLongUserAgent::shared().copy().substr(9, VDLongUserAgent::shared().copy().size() - 10));
    ASSERT_TRUE(last);
    // The bar after 299 ends the number, so the agent must hold the value of the very last round.
    EXPECT_TRUE(last->starts_with("model=model-299|")) << *last;
}
