/*
 * Checks the settings that the client shares with its helper program through one defaults domain
 * and through messages on the session bus. The tests play the helper with a second defaults object
 * under the helper's name, and read the domain back after each write. Both sides write the same
 * domain, so a write must change its own keys and keep the rest. The first two tests use a
 * notification centre built on a null bus, and only the last one talks to the real bus.
 */
#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/Platform/System/Files.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using Platform::Dictionary;
using Platform::UserDefaults;
using Platform::Value;

namespace {

// The shared domain as the helper program sees it: through its own defaults object.
Dictionary sharedDomain()
{
    // A new object for each call, so the answer does not come from the object the preferences
    // write through. A domain that does not exist yet reads as empty.
    UserDefaults helper("net.orvelle.helper");
    return helper.persistentDomainForName(OVLSharedDefaultsDomain).value_or(Dictionary{});
}

TEST(SharedPreferences, WritesTheSharedDomainKeepingTheHelpersKeys)
{
    Platform::DistributedNotifications noBus(nullptr);
    UserDefaults defaults("net.orvelle.client");
    VDSharedPreferences preferences(defaults, noBus);
    EXPECT_TRUE(preferences.helperNews());
    EXPECT_EQ(preferences.helperScreenCorner(), 0);

    UserDefaults helper("net.orvelle.helper");
    // This replaces the whole domain, leaving only the helper's key. The client's later writes
    // must merge into it instead of storing a domain of their own.
    ASSERT_TRUE(
        helper.setPersistentDomain(Dictionary{{"HelperOwnKey", Value("kept")}}, OVLSharedDefaultsDomain));

    std::vector<std::string> changes;
    preferences.setChangeHandler([&](const std::string &key) { changes.push_back(key); });
    preferences.setValue(Value(false), "helperNews");
    auto domain = sharedDomain();
    // The stored flag is the inverse of the property: news false is stored as disabled true,
    // together with the date of switching off.
    EXPECT_EQ(domain["OVLHelperNewsDisabled2"], Value(true));
    EXPECT_TRUE(domain["OVLHelperNewsDisabledDate"].isDate());
    EXPECT_EQ(domain["HelperOwnKey"], Value("kept"));

    preferences.setValue(Value(2), "helperScreenCorner");
    domain = sharedDomain();
    EXPECT_EQ(domain["OVLHelperNewsScreenCorner"], Value(2));
    EXPECT_TRUE(domain["OVLHelperNewsDisabledDate"].isDate());

    // Switching the news on stores the flag as false instead of removing it, but does remove the
    // date.
    preferences.setValue(Value(true), "helperNews");
    domain = sharedDomain();
    EXPECT_EQ(domain["OVLHelperNewsDisabled2"], Value(false));
    EXPECT_EQ(domain.count("OVLHelperNewsDisabledDate"), 0u);
    EXPECT_EQ((std::vector<std::string>{"helperNews", "helperScreenCorner", "helperNews"}), changes);

    // A new object reads what is stored.
    preferences.setValue(Value(false), "helperNews");
    VDSharedPreferences reread(defaults, noBus);
    EXPECT_FALSE(reread.helperNews());
    EXPECT_EQ(reread.helperScreenCorner(), 2);
}

TEST(SharedPreferences, ConcurrentWriteOfTheHelperIsNeverLost)
{
    Platform::DistributedNotifications noBus(nullptr);
    UserDefaults defaults("net.orvelle.client");
    VDSharedPreferences preferences(defaults, noBus);
    constexpr int rounds = 60;
    std::thread helperThread([] {
        UserDefaults helper("net.orvelle.helper");
        // Each round reads, changes and stores the domain within one update call while the main
        // thread writes the corner. If either side stored a stale copy, a helper key added in
        // between would disappear.
        for (int i = 0; i < rounds; ++i)
            ASSERT_TRUE(helper.updatePersistentDomain(OVLSharedDefaultsDomain, [i](Dictionary &domain) {
                domain["HelperKey" + std::to_string(i)] = Value(i);
            }));
    });
    for (int i = 0; i < rounds; ++i)
        preferences.setValue(Value(i % 4), "helperScreenCorner");
    helperThread.join();

    const auto domain = sharedDomain();
    for (int i = 0; i < rounds; ++i)
        EXPECT_EQ(domain.count("HelperKey" + std::to_string(i)), 1u) << i;
    // The last round writes 59 % 4 = 3, and no helper update may bring back an older corner.
    EXPECT_EQ(Platform::find(domain, "OVLHelperNewsScreenCorner")->integerValue(), (rounds - 1) % 4);
}

// One test for everything on the session bus, so that no other test process hears it.
TEST(SharedPreferences, TellsTheHelperAndListensToIt)
{
    auto &bus = Platform::DistributedNotifications::defaultCenter();
    if (!bus.hasBus())
        GTEST_SKIP() << "no session bus";
    std::vector<std::string> heard;
    const auto token =
        bus.addObserver(VDSharedPreferences::clientToggleNotification,
                        [&](const std::string &, const std::string &payload) { heard.push_back(payload); });
    UserDefaults defaults("net.orvelle.client");
    VDSharedPreferences preferences(defaults, bus);

    preferences.setValue(Value(false), "helperNews");
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return heard.size() == 1; }));
    // The payload carries the disabled state, so switching the news off sends "1" and switching it
    // on sends "0".
    EXPECT_EQ(heard[0], "1");
    preferences.setValue(Value(true), "helperNews");
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], "0");
    preferences.setValue(Value(3), "helperScreenCorner");

    // The helper switched the news off: the object follows without writing or echoing.
    const auto before = sharedDomain();
    bus.post(VDSharedPreferences::helperToggleNotification, "1");
    // The snapshot was taken with the news on. The property now turns false while the stored
    // domain must stay equal to that snapshot, since the helper owns this change.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !preferences.helperNews(); }));
    // Only "0" and "1" count.
    bus.post(VDSharedPreferences::helperToggleNotification, "YES please");
    bus.post(VDSharedPreferences::helperToggleNotification, "");
    // The loop runs long enough for both malformed messages to be delivered; neither may turn the
    // news back on.
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_FALSE(preferences.helperNews());
    EXPECT_EQ(sharedDomain(), before);

    // A write that fails tells nobody.
    const fs::path folder = Platform::StandardFolders::preferencesFolder();
    // With an ordinary file where the preferences folder should be, the defaults cannot be stored
    // and the write fails.
    fs::rename(folder, folder.string() + ".saved");
    OrvelleTest::writeFile(folder, "in the way");
    preferences.setValue(Value(false), "helperNews");
    OrvelleTest::runMainLoopFor(0.3);
    // Still two messages: the corner change, the helper's own toggle and the failed write have
    // added none.
    EXPECT_EQ(heard.size(), 2u);
    // The file has to go first, because a folder cannot be renamed onto an ordinary file.
    fs::remove(folder);
    fs::rename(folder.string() + ".saved", folder);
    bus.removeObserver(token);
}

} // namespace
