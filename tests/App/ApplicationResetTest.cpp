/*
 * Checks two sides of an application reset: how a request's four flags are turned into a kind of
 * reset, and what a full reset takes away and what it leaves. The second test builds a small
 * program state in the configured folders and in the user defaults, then runs the reset on the
 * wired services with two of them replaced and the trashing one wrapped. The wrapper records each
 * path and still calls the wired function, so both the requested list and the resulting state on
 * disk can be checked.
 */
#include "Client/App/VDApplicationReset.hpp"
#include "Client/App/VDResetQuestion.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(ResetQuestion, KindFollowsKeysAndSwitches)
{
    struct Case {
        VDResetRequest request;
        VDResetKind kind;
    };
    // The second flag alone gives None; together with the first it narrows Everything to
    // StoreView. When the third and fourth are both set, the fourth wins.
    const Case cases[] = {
        {{false, false, false, false}, VDResetKind::None},
        {{false, true, false, false}, VDResetKind::None},
        {{true, false, false, false}, VDResetKind::Everything},
        {{true, true, false, false}, VDResetKind::StoreView},
        {{false, false, true, false}, VDResetKind::Everything},
        {{false, false, false, true}, VDResetKind::StoreView},
        {{false, false, true, true}, VDResetKind::StoreView},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDResetKindFor(c.request), c.kind) << c.request.shiftHeld << c.request.controlHeld
                                                     << c.request.resetSwitch << c.request.storeViewSwitch;
}

namespace {

void touch(const fs::path &path)
{
    // An ofstream does not create missing directories, so the parents come first. The temporary
    // stream closes at the end of its statement, so the file is complete on return.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

} // namespace

TEST(ApplicationReset, TrashesTheProgramStateAndKeepsGamesIdentityAndCookieBackup)
{
    auto &configuration = VDConfigurationManager::sharedManager();
    ASSERT_TRUE(configuration.createFolders());
    const fs::path data = *configuration.applicationSupportDomainDirectory();
    const fs::path identity = *configuration.metricsDirectory();
    const fs::path installed =
        fs::path(*configuration.gamesInstallDirectory()) / "Game.app/Contents/Info.plist";
    touch(installed);
    touch(fs::path(*configuration.demosPlistDirectory()) / "Demos.plist");
    // Games.plist is missing: its failure must not stop the rest.
    touch(identity / "Session.ovl");
    // Sits beside Session.ovl but must survive, so the reset has to pick single files here and not
    // the whole folder.
    touch(identity / "Session.bnk");
    touch(data / "Products" / "p.plist");
    const auto hidden = configuration.applicationSupportHiddenDirectory();
    ASSERT_TRUE(hidden);
    touch(fs::path(*hidden) / "machine.id");
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    defaults.setObject(Platform::Value("x"), "SomeChoice");
    ASSERT_TRUE(defaults.setPersistentDomain({{"k", Platform::Value(1)}}, OVLSharedDefaultsDomain));

    std::vector<std::string> killed, trashed;
    VDResetServices services = VDWiredResetServices();
    services.killAllRunningApps = [&](const std::string &identifier) { killed.push_back(identifier); };
    // Copied before the member is replaced: calling services.moveToTrash from within the new
    // lambda would call itself without end.
    const auto realTrash = services.moveToTrash;
    services.moveToTrash = [&](const std::string &path) {
        trashed.push_back(path);
        realTrash(path);
    };
    std::optional<bool> websiteCookiesKept;
    // Calls done at once, because the test expects the whole reset to be over when
    // VDResetApplicationData returns and runs no event loop.
    services.removeWebsiteData = [&](bool keepCookies, std::function<void()> done) {
        websiteCookiesKept = keepCookies;
        done();
    };

    bool done = false;
    VDResetApplicationData(services, [&] { done = true; });
    EXPECT_TRUE(done);

    EXPECT_EQ(killed, std::vector<std::string>{ORVELLE_HELPER_BUNDLE_ID});
    // Vectors compare element by element, so the order counts too. The fixed size below makes a
    // change to the list show up here.
    EXPECT_EQ(trashed, VDResetTrashItems());
    EXPECT_EQ(trashed.size(), 14u);
    EXPECT_EQ(websiteCookiesKept, std::optional<bool>(false));
    EXPECT_FALSE(fs::exists(fs::path(*configuration.demosPlistDirectory()) / "Demos.plist"));
    EXPECT_FALSE(fs::exists(identity / "Session.ovl"));
    EXPECT_FALSE(fs::exists(data / "Products"));
    EXPECT_TRUE(fs::exists(identity / "Session.bnk"));
    EXPECT_TRUE(fs::exists(installed));
    EXPECT_TRUE(fs::exists(fs::path(*hidden) / "machine.id"));
    EXPECT_FALSE(defaults.persistentDomainForName(OVLSharedDefaultsDomain));
    EXPECT_FALSE(defaults.persistentDomainForName(defaults.domainName()));
    EXPECT_TRUE(fs::exists(Platform::StandardFolders::dataHome() / "Trash/files"));
}
