/*
 * Checks small probes of the machine and the file system: display devices, MAC addresses,
 * permissions, trash, the damaged application alert and debug checks. Where the answer depends on
 * hardware, the logic is fed made-up devices or lookup functions, and the real probe is checked
 * only for form or for a stable answer. Log output is read back from the crash reporter's
 * breadcrumbs, which are shared by the process, so a check that a text is absent must come before
 * the call that logs it.
 */
#include "Client/Foundation/VDDamagedAppAlert.hpp"
#include "Client/Foundation/VDDebugChecks.hpp"
#include "Client/Foundation/VDDisplayDevices.hpp"
#include "Client/Foundation/VDFileUtilities.hpp"
#include "Client/Foundation/VDMACAddress.hpp"
#include "Client/Foundation/VDSystemProbes.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/CrashReporter.hpp"
#include "Platform/System/Trash.hpp"
#include "tests/Foundation/RecordingAlerts.hpp"
#include "tests/Platform/System/Files.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace OrvelleTest;
using Platform::PciDevice;

namespace {

// The default class is a VGA controller; in PCI codes 03 is the display class, with 02 for 3D and
// 80 for other controllers below it. All devices get the same address, so the expected order can
// come only from their place in the vector.
PciDevice gpu(std::uint16_t vendor, std::uint16_t device, std::string name,
              std::uint32_t classCode = 0x030000)
{
    return PciDevice{"0000:00:00.0", classCode, vendor, device, std::move(name)};
}

// Searches all breadcrumbs kept so far and not just those of the current test, so the text looked
// for should be specific to it.
bool loggedContaining(const std::string &text)
{
    for (const auto &crumb : Platform::CrashReporter::shared().breadcrumbs())
        if (crumb.message.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(VDPCIDisplayDevices, ListBuiltFromDevices)
{
    struct Case {
        const char *name;
        std::vector<PciDevice> devices;
        bool translated;
        std::string expected;
    };
    // Entries are name, vendor and device joined by plus signs, with commas between entries. A
    // comma inside a name therefore becomes a blank, but only after the cut: "GeForce RTX 3070,
    // Lite Hash Rate" is exactly 32 characters, and its comma then leaves two blanks. The explicit
    // length 46 keeps the embedded NUL in the test string, which would otherwise end there.
    const std::vector<Case> cases = {
        {"nothing qualifies", {}, false, "Unknown+0x00+0x00"},
        {"3D and other display controllers, foreign vendors left out",
         {gpu(0x10de, 0x1234, "3D", 0x030200), gpu(0x10de, 0x1234, "Other", 0x038000),
          gpu(0x1af4, 0x1050, "virtio"), gpu(0x8086, 0x9a49, "Iris Xe")},
         false,
         "Iris Xe+0x8086+0x9a49"},
        {"enumeration order kept",
         {gpu(0x8086, 0x1, "A"), gpu(0x1002, 0x2, "B"), gpu(0x1022, 0x3, "C")},
         false,
         "A+0x8086+0x0001,B+0x1002+0x0002,C+0x1022+0x0003"},
        {"0863 before 0647 reverses the whole list",
         {gpu(0x8086, 0x1, "Intel"), gpu(0x10de, 0x0863, "9400M"), gpu(0x10de, 0x0647, "9600M")},
         false,
         "9600M+0x10de+0x0647,9400M+0x10de+0x0863,Intel+0x8086+0x0001"},
        {"0647 first keeps the order",
         {gpu(0x10de, 0x0647, "9600M"), gpu(0x10de, 0x0863, "9400M")},
         false,
         "9600M+0x10de+0x0647,9400M+0x10de+0x0863"},
        {"names cleaned: NUL and blanks gone, cut to 32, commas after the cut",
         {gpu(0x10de, 0x2484, std::string(" \n\0GeForce RTX 3070, Lite Hash Rate Edition X\t", 46))},
         false,
         "GeForce RTX 3070  Lite Hash Rate+0x10de+0x2484"},
        {"emulated name under translation",
         {gpu(0x1002, 0x6810, "Unknown device")},
         true,
         "AMD Radeon R9 Emulated+0x1002+0x6810"},
        {"no emulated name without translation",
         {gpu(0x1002, 0x6810, "Unknown device")},
         false,
         "Unknown device+0x1002+0x6810"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDPCIDisplayListFromDevices(c.devices, c.translated), c.expected) << c.name;

    // The limit of 32 fits a count in UTF-16 units. Thirty letters and two é make 32 and stay
    // whole, though they take 34 bytes. Thirty-one letters and an emoji of two units make 33, and
    // the emoji is dropped whole instead of being split.
    EXPECT_EQ(VDCleanDisplayDeviceName(std::string(30, 'x') + "éé"), std::string(30, 'x') + "éé");
    EXPECT_EQ(VDCleanDisplayDeviceName(std::string(31, 'x') + "😀"), std::string(31, 'x'));
    EXPECT_FALSE(VDPCIDisplayDevices().empty());
    EXPECT_EQ(VDPCIDisplayDevices(), VDPCIDisplayDevices());
}

TEST(VDMACAddress, FallbackOrderAndFormat)
{
    struct Case {
        const char *name;
        std::map<std::string, std::string> interfaces;
        std::optional<std::string> primary;
        std::optional<std::string> expected;
    };
    // The order is en0, the primary interface, then en1 to en3. In the third row en2 is found
    // before en3, so "c" wins, and in the last row an address on eth0 alone does not count.
    const std::vector<Case> cases = {
        {"en0 first", {{"en0", "a"}, {"en1", "b"}}, "p", "a"},
        {"then the primary interface", {{"en1", "b"}}, "p", "p"},
        {"then en1 to en3", {{"en3", "d"}, {"en2", "c"}}, std::nullopt, "c"},
        {"none", {{"eth0", "e"}}, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        std::vector<std::string> asked;
        const auto address = VDHardwareMACAddress(
            [&](const char *name) -> std::optional<std::string> {
                asked.push_back(name);
                const auto it = c.interfaces.find(name);
                return it == c.interfaces.end() ? std::nullopt : std::optional(it->second);
            },
            [&] { return c.primary; });
        EXPECT_EQ(address, c.expected) << c.name;
    }

    EXPECT_EQ(VDMACAddressForInterface(nullptr), std::nullopt);
    EXPECT_EQ(VDMACAddressForInterface("no-such-interface0"), std::nullopt);
    // A machine may have no such address, so only the form of an existing one is checked: six
    // pairs of lower-case hex digits and five colons make 17 characters, with a colon at each
    // index that leaves 2 when divided by 3.
    if (const auto primary = VDCopyPrimaryMACAddressString()) {
        ASSERT_EQ(primary->size(), 17u);
        for (std::size_t i = 0; i < primary->size(); ++i)
            EXPECT_TRUE(i % 3 == 2 ? (*primary)[i] == ':'
                                   : std::isxdigit((*primary)[i]) && !std::isupper((*primary)[i]));
    }
}

TEST(VDMakeTreeWritable, AddsOwnerWriteBelowTheFolderWithoutFollowingLinks)
{
    const fs::path game = makeTemporaryFolder("game");
    const fs::path outside = makeTemporaryFolder("outside") / "system.txt";
    writeFile(game / "Contents/Resources/data", "x");
    writeFile(outside, "x");
    fs::create_symlink(outside, game / "Contents/link");
    // Write permission is taken away only once the tree is complete, since an ordinary user cannot
    // create entries in a folder of mode 0555.
    chmod((game / "Contents/Resources/data").c_str(), 0444);
    chmod((game / "Contents/Resources").c_str(), 0555);
    chmod(outside.c_str(), 0444);
    chmod(game.c_str(), 0555);

    VDMakeTreeWritable(game.string());

    const auto mode = [](const fs::path &path) {
        // lstat describes a link itself and not its target. The mask drops the file type and keeps
        // the permission bits.
        struct stat st {};
        lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    };
    // Only the owner's write bit, 0200, is added: 0444 becomes 0644 and 0555 becomes 0755. The
    // folder passed in keeps its mode, and so does the file that the link points to.
    EXPECT_EQ(mode(game / "Contents/Resources/data"), 0644u);
    EXPECT_EQ(mode(game / "Contents/Resources"), 0755u);
    EXPECT_EQ(mode(game), 0555u);
    EXPECT_EQ(mode(outside), 0444u);
    // Entries can be removed from a folder only with write permission on it, so it is given back
    // for the clean-up.
    chmod(game.c_str(), 0755);
}

TEST(VDMoveToTrash, ExpandsTheHomeAndLogsThePathAsGiven)
{
    writeFile(Platform::StandardFolders::home() / "Old Orvelle/file", "x");
    // The tilde stands for the home folder of StandardFolders, while the log keeps the path as it
    // was passed. The result is 0 on success and -1 when the item does not exist.
    EXPECT_EQ(VDMoveToTrash("~/Old Orvelle"), 0);
    EXPECT_FALSE(fs::exists(Platform::StandardFolders::home() / "Old Orvelle"));
    EXPECT_TRUE(fs::exists(Platform::Trash::homeTrashFolder() + "/files/Old Orvelle/file"));
    EXPECT_TRUE(loggedContaining("~/Old Orvelle moved to Trash"));
    EXPECT_EQ(VDMoveToTrash("~/never there"), -1);
    EXPECT_TRUE(loggedContaining("~/never there not moved to Trash. error = "));
}

TEST(VDShowDamagedAppAlert, AnswerDecidesWhetherTheProgramGoesOn)
{
    struct Case {
        int answer;
        std::vector<std::string> actions;
    };
    // 1000 runs the open action and then exit, 1001 only exits, and 1002 runs neither, so the
    // program goes on.
    const std::vector<Case> cases = {{1000, {"open", "exit"}}, {1001, {"exit"}}, {1002, {}}};
    auto alerts = std::make_shared<RecordingAlerts>();
    FoundationAlerts::setShared(alerts);
    for (const auto &c : cases) {
        std::vector<std::string> actions;
        // Set anew in each round because the actions refer to that round's local vector.
        VDSetDamagedAppActions({[&] { actions.push_back("open"); }, [&] { actions.push_back("exit"); }});
        alerts->answer = c.answer;
        // The recording presenter answers inside this call, so the actions have already run when
        // it returns.
        VDShowDamagedAppAlert(900);
        EXPECT_EQ(actions, c.actions) << c.answer;
    }
    const auto &request = alerts->requests.back();
    EXPECT_EQ(request.title, "This application appears to be damaged or incomplete.");
    EXPECT_NE(request.message->find("contact Customer Support (error 900)\n"), std::string::npos);
    EXPECT_EQ(request.style, FoundationAlerts::Critical);
    EXPECT_EQ(request.cancelButtonTitle, "Quit");
    EXPECT_EQ(request.otherButtonTitle, "Ignore");
    // The last round's vector is gone, so the actions that refer to it must not stay installed.
    VDSetDamagedAppActions({});
    FoundationAlerts::setShared(nullptr);
}

TEST(SystemProbes, ProcessAndPlatformAnswers)
{
    // The process's own parent can be checked against getppid. An impossible process number
    // answers -1.
    EXPECT_EQ(VDParentProcessID(getpid()), getppid());
    EXPECT_EQ(VDParentProcessID(-5), -1);
    EXPECT_FALSE(VDIsPowerPC());
    EXPECT_FALSE(VDIsTranslated());
    EXPECT_EQ(VDMetalGPUFamilies(), "");
    EXPECT_EQ(VDPlatformUUID(), VDPlatformUUID());
}

TEST(VDDebugChecks, WebKitVersionAndTestServerCheck)
{
    // The version is the text between "AppleWebKit/" and the next blank.
    VDLogWebKitVersion("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)");
    EXPECT_TRUE(loggedContaining("WebKit Version: 605.1.15"));
    VDLogWebKitVersion("Mozilla/5.0 AppleWebKit/612.9.99");
    EXPECT_FALSE(loggedContaining("612.9.99"));

    VDCheckTestServerRequest("https://www.orvelle.net/account");
    EXPECT_FALSE(loggedContaining("fell off the ZPH path"));
    // With the switch on, a request to the local address passes quietly and one to the public host
    // is logged. The same public request logged nothing while the switch was unset.
    Platform::UserDefaults::standardUserDefaults().setBool(true, VDDebugUseTestServer);
    VDCheckTestServerRequest("http://127.0.0.1:8080/account");
    EXPECT_FALSE(loggedContaining("fell off the ZPH path"));
    VDCheckTestServerRequest("https://www.orvelle.net/account");
    EXPECT_TRUE(loggedContaining("fell off the ZPH path! req = https://www.orvelle.net/account"));
    // The switch lives in the standard defaults and would outlast this test, changing what later
    // checks do.
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey(VDDebugUseTestServer);
}

} // namespace
