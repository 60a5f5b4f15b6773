/*
 * Checks the registered defaults at three points: the table itself, its values as read through the
 * standard user defaults, and the shared suite's place in that lookup. The tests work on one
 * process-wide defaults object, so each puts the keys or suites it depends on into a known state
 * first.
 */
#include "Client/App/VDAppDelegate.hpp"
#include "Client/App/VDRegisteredDefaults.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <gtest/gtest.h>
#include <set>

TEST(RegisteredDefaults, TableHoldsEveryKeyOnceInOrderWithItsDefault)
{
    const auto &table = VDRegisteredDefaults::table();
    ASSERT_EQ(table.size(), 21u);
    EXPECT_EQ(table.front().first, "DefaultCategory");
    EXPECT_EQ(table.back().first, "ShowKeyOnlyGames");
    std::set<std::string> keys;
    // insert reports false for a key already in the set, so a duplicate fails and is named in the
    // message.
    for (const auto &[key, value] : table)
        EXPECT_TRUE(keys.insert(key).second) << key;

    VDRegisteredDefaults::initPreferences();
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.integerForKey("BandwidthAllocation"), 4);
    EXPECT_EQ(defaults.integerForKey("MyGamesRowHeight"), 85);
    EXPECT_EQ(defaults.integerForKey("ReviewPromptTime"), 2);
    EXPECT_TRUE(defaults.boolForKey("OVLHelper"));
    EXPECT_TRUE(defaults.boolForKey("AutoSendFeedbackReport"));
    EXPECT_FALSE(defaults.boolForKey("BetaParticipation"));
    EXPECT_FALSE(defaults.boolForKey("BatterySlowsDownloads"));
    // "Version" is stored, not registered; the shared suite is read through the defaults.
    const auto stored = defaults.persistentDomainForName(defaults.domainName());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("Version").stringValue(), "1");
    ASSERT_TRUE(
        defaults.setPersistentDomain({{"OVLNewsEnabled", Platform::Value(true)}}, OVLSharedDefaultsDomain));
    EXPECT_TRUE(defaults.boolForKey("OVLNewsEnabled"));
}

TEST(RegisteredDefaults, StoredChoiceWinsAndTheWiringRegistersTheSameTable)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    // A stored value hides the registered one: 1 is read although the table says 4. Both calls
    // below register defaults, and neither may overwrite the stored 1. Removing the key uncovers
    // the 4 again.
    defaults.setInteger(1, "BandwidthAllocation");
    VDWireLibrarySeams();
    VDRegisteredDefaults::initPreferences();
    EXPECT_EQ(defaults.integerForKey("BandwidthAllocation"), 1);
    EXPECT_TRUE(defaults.boolForKey("AppNotifyWishlistOnSale"));
    defaults.removeObjectForKey("BandwidthAllocation");
    EXPECT_EQ(defaults.integerForKey("BandwidthAllocation"), 4);
}

// The shared suite counts from the application's class set-up on, before the launch
// registers the defaults: a setting kept there is read at once.
TEST(RegisteredDefaults, ClassSetUpAddsTheSharedSuite)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    // An earlier test in the same process may have added the suite already. Taking it out makes
    // the first read of the probe false, so the later true can only come from initialize().
    defaults.removeSuiteNamed(VDRegisteredDefaults::sharedSuiteName());
    ASSERT_TRUE(defaults.setPersistentDomain({{"VDSharedSuiteProbe", Platform::Value(true)}},
                                             VDRegisteredDefaults::sharedSuiteName()));
    EXPECT_FALSE(defaults.boolForKey("VDSharedSuiteProbe"));
    VDAppDelegate::initialize();
    EXPECT_TRUE(defaults.boolForKey("VDSharedSuiteProbe"));
    (void)defaults.setPersistentDomain({}, VDRegisteredDefaults::sharedSuiteName());
}
