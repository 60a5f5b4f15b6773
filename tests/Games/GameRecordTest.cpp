/*
 * Checks one game record at a time through its public calls: values arrive as server dictionaries,
 * keyed updates or setters, and the tests read back the stored value, the derived ones and the
 * announcements. Apart from the key-list test, each test builds a GameEnvironment before its
 * records; it supplies the faked surroundings (clock, bookmarks, user, own folders) and collects
 * alerts and notifications. A ChangeRecorder attached to a record counts announcements per key, so
 * it has to exist before the change it should see. Some announcements arrive through the main
 * queue, and those checks run the main loop until the count is reached.
 */
#include "tests/Games/GameTestSupport.hpp"
#include "tests/support/MainLoop.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace OrvelleTest;
using Platform::Value;
namespace S = VDGameStatus;

// The counts are exact, so adding or dropping an archived property must be matched here. The two
// lists differ in size by one, and progressText is kept out of the persisted keys.
TEST(GameRecord, ArchiveHasFiftyTwoKeysAndPersistedKeysAddTheTagList)
{
    EXPECT_EQ(VDGame::archivedKeys().size(), 52u);
    EXPECT_EQ(VDGame::persistedKeys().size(), 53u);
    EXPECT_FALSE(VDGame::isPersistedKey("progressText"));
    EXPECT_TRUE(VDGame::isPersistedKey("categoryTagsAllKeys"));
}

TEST(GameRecord, ServerUpdatesAnnounceOnlyRealChanges)
{
    GameEnvironment env;
    auto game = VDGame::create();
    ChangeRecorder changes(*game);
    // Server keys are spelled differently from the properties they reach: FullSize ends up in
    // fullDownloadEstimate. The values are text and are converted on the way in, "1" to true and
    // "123" to a value equal to the number 123.
    const Platform::Dictionary server{{"IsPreOrder", Value("1")}, {"Title", Value("New")}, {"GUID", Value("x")},
                                      {"FullSize", Value("123")}};
    game->updateWithXMLRPCDictionary(server);
    EXPECT_TRUE(game->isPreOrder());
    EXPECT_EQ(game->title(), "New");
    EXPECT_EQ(game->fullDownloadEstimate(), Value(123));
    EXPECT_EQ(changes.count("isPreOrder") + changes.count("title") + changes.count("fullDownloadEstimate"), 3u);
    // A GUID in text form has 36 characters, so the one-character "x" from the server would show
    // up as a wrong length.
    EXPECT_EQ(game->GUID().size(), 36u); // "GUID" maps to no property and leaves the GUID alone

    // The counts are emptied so that the second, identical reply is judged alone. It still carries
    // "1" and "123" as text, which must not count as a change against the converted values already
    // held.
    changes.clear();
    game->updateWithXMLRPCDictionary(server);
    EXPECT_TRUE(changes.changed.empty());

    // Setting by key a name the record does not have shows the conversion problem.
    game->setValueForKey("noSuchKey", Value(1));
    // Alerts are counted from the start of the test, so a total of one also shows that the
    // unmapped "GUID" key raised none in either update.
    EXPECT_EQ(env.alerts.size(), 1u);
}

// A path from the server is stored only if it is absolute and lies below one of the environment's
// own folders. Anything else leaves the property empty.
TEST(GameRecord, ServerRepliesNamePathsOnlyInsideOurFolders)
{
    GameEnvironment env;
    const auto ours = makeTemporaryFolder("ours");
    std::filesystem::create_directories(ours / "Games/Alpha");
    env.ownFolders = {ours};
    struct Case {
        std::string serverKey, property, path;
        bool accepted;
    };
    // The refused paths fail for different reasons: outside the folder, climbing out through "..",
    // the own folder itself rather than something in it, and a relative path.
    // "Games/../../elsewhere" begins with the right prefix but resolves to a sibling of the
    // folder, so comparing prefixes alone would let it in. Game.app and Alpha.dmg are not created
    // here, so an accepted path need not exist yet.
    const std::vector<Case> cases{
        {"AppURL", "appPath", (ours / "Games/Alpha/Game.app").string(), true},
        {"FolderPath", "folderPath", (ours / "Games/Alpha").string(), true},
        {"DownloadPath", "downloadPath", (ours / "Games/Alpha.dmg").string(), true},
        {"AppURL", "appPath", "/usr/share/applications/Other.app", false},
        {"FolderPath", "folderPath", (ours / "Games/../../elsewhere").string(), false},
        {"FolderPath", "folderPath", ours.string(), false},
        {"DownloadPath", "downloadPath", "relative/Game.dmg", false},
        {"AppPath", "appPath", "/home/someone/Applications/Other.app", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.serverKey + " " + c.path);
        // A new record for each case means an empty property can only come from this refusal, not
        // from an earlier path.
        auto game = VDGame::create();
        game->updateWithXMLRPCDictionary({{c.serverKey, Value(c.path)}});
        // Comparing the match with the flag covers both outcomes in one line. The check below adds
        // that a refused path leaves nothing behind, not even a shortened or normalised form.
        EXPECT_EQ(game->valueForKey(c.property).stringValue() == c.path, c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(game->valueForKey(c.property).stringValue().empty());
        }
    }
}

// The icon name comes from the bundle's Info.plist, and pathToIcon must give a result only for a
// file that really lies in Contents/Resources.
TEST(GameRecord, IconStaysInsideTheBundleResources)
{
    GameEnvironment env;
    namespace fs = std::filesystem;
    const auto folder = makeTemporaryFolder("icons");
    const auto contents = folder / "Game.app/Contents";
    fs::create_directories(contents / "Resources");
    std::ofstream(contents / "Resources/Game.icns") << "icon";
    std::ofstream(folder / "secret.icns") << "not the game's";
    // The link target is relative to Resources: three steps up lead through Contents and Game.app
    // to the outer folder, where secret.icns exists. The refusal therefore cannot be explained by
    // a missing file; the link has to be resolved before the location is judged.
    fs::create_symlink("../../../secret.icns", contents / "Resources/Link.icns");
    struct Case {
        std::string iconFile;
        bool found;
    };
    // "Game" without an extension must find Game.icns, and the same completion must not help
    // "../../../secret" reach the file outside. ".." names an existing directory, which is not an
    // icon.
    for (const Case &c : std::vector<Case>{{"Game.icns", true},
                                           {"Game", true},
                                           {"../../../secret.icns", false},
                                           {"../../../secret", false},
                                           {"Link.icns", false},
                                           {"..", false}}) {
        SCOPED_TRACE(c.iconFile);
        // The stream is a temporary that closes at the end of this statement, so the plist is
        // completely written before pathToIcon reads it. Opening it again in the next round
        // truncates the previous text.
        std::ofstream(contents / "Info.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIconFile</key><string>"
            << c.iconFile << "</string></dict></plist>";
        auto game = VDGame::create();
        game->setStatus(std::string(S::GameReady));
        game->setAppURL((folder / "Game.app").string());
        const auto icon = game->pathToIcon();
        EXPECT_EQ(icon.has_value(), c.found) << icon.value_or("");
        if (icon) {
            EXPECT_EQ(*icon, (contents / "Resources/Game.icns").string());
        }
    }
}

// Each row starts a record with one type, sets another and checks the current type, the previous
// type and the one-character form.
TEST(GameRecord, AppTypeRules)
{
    struct Case {
        const char *from;
        bool ready;
        const char *to;
        const char *appType;
        const char *previous;
        // Holds the type as a single character, and 0 when the type is longer than one letter, as
        // with "II".
        char16_t fast;
    };
    // Going from "A" to "S" on a record that is not ready gives type "S", previous "A" and fast
    // u'S'. Setting "X" over "X" is no change, so the previous type stays empty.
    const Case cases[] = {
        {"A", true, "S", "A", "", u'A'},   // a ready game never becomes key-only
        {"A", false, "S", "S", "A", u'S'},
        {"", false, "O", "O", "", u'O'},
        {"I", false, "II", "II", "I", 0},
        {"X", false, "X", "X", "", u'X'},
    };
    for (const auto &c : cases) {
        GameEnvironment env;
        auto game = VDGame::createWithProductID("1", "T", false, c.from, "", "", "", "", "");
        // The status has to be in place before setAppType, because readiness is what makes the
        // record refuse the change in the first row.
        if (c.ready)
            game->setStatus(std::string(S::GameReady));
        game->setAppType(c.to);
        EXPECT_EQ(game->appType(), c.appType) << c.from << "->" << c.to;
        EXPECT_EQ(game->previousAppType(), c.previous) << c.from << "->" << c.to;
        EXPECT_EQ(game->fastAppType(), c.fast) << c.from << "->" << c.to;
    }
}

TEST(GameRecord, KindsAndTextTests)
{
    GameEnvironment env;
    auto game = VDGame::create();
    game->setAppType("II");
    EXPECT_FALSE(game->isSelfInstaller());
    EXPECT_TRUE(game->isSelfInstalledGame());
    // "II" marks a self-installed game and "I" a self-installer. Reverting turns the first back
    // into the second, and appTypeChangedTo then reports "I".
    game->revertSelfInstallerAppType();
    EXPECT_TRUE(game->isSelfInstaller());
    EXPECT_TRUE(game->appTypeChangedTo("I"));
    game->setAppType("SO");
    EXPECT_FALSE(game->isStaticNoDownloadAppType());

    struct Price {
        const char *sale, *regular, *expected;
    };
    // A sale price of "0" or an empty one means there is no sale, so the regular price is
    // returned. Only "4.99" replaces "9.99".
    for (const auto &p : {Price{"0", "9.99", "9.99"}, Price{"", "9.99", "9.99"}, Price{"4.99", "9.99", "4.99"}}) {
        game->updateValue(Value(p.sale), "salePrice");
        game->updateValue(Value(p.regular), "regularPrice");
        EXPECT_EQ(game->price(), p.expected);
    }

    // An .html address followed by a query still counts as a manual, while the upper-case .PDF
    // does not: the match is case-sensitive.
    for (const auto &[url, has] : std::vector<std::pair<const char *, bool>>{
             {"https://x/m.pdf", true}, {"https://x/m.html?x=1", true}, {"https://x/m.PDF", false}, {"", false}}) {
        game->updateValue(Value(url), "manualURL");
        EXPECT_EQ(game->hasManual(), has) << url;
    }

    struct Arch {
        const char *req, *arch, *text;
    };
    for (const auto &a : {Arch{"ppc", "2", "PPC"}, Arch{"intel", "1", "i386"}, Arch{"intel", "2", "x86_64"},
                          Arch{"intel", "", "Intel ???"}, Arch{"uni", "", "PPC+Intel"}, Arch{"uni2", "", "Intel+ARM"},
                          Arch{"arm64", "2", "ARM64"}, Arch{"arm64", "1", "Arch ???"}, Arch{"intelx", "", "Intel X"},
                          Arch{"", "", "Arch ???"}}) {
        game->setCpuReq(a.req);
        game->setCpuArch(a.arch);
        EXPECT_EQ(game->readableArchs(), a.text) << a.req << "/" << a.arch;
    }

    // The slash, the colon and the question mark are removed rather than replaced, and the spaces
    // stay.
    game->setTitle("A/B: C? Day");
    EXPECT_EQ(game->titleAsFileName(), "AB C Day");

    auto never = VDGame::create();
    auto in1999 = VDGame::create();
    in1999->setLastPlayed(Value(Platform::Date{915'148'800.0 + 86400 * 30}));
    // A result of -1 puts the receiver first. The played game precedes the unplayed one, and the
    // inverse comparator swaps them.
    EXPECT_EQ(in1999->lastPlayedComparator(*never), -1);
    EXPECT_EQ(never->inverseLastPlayedComparator(*in1999), -1);
    EXPECT_EQ(never->lastPlayedAsString(), "");
}

TEST(GameRecord, TagsAnnounceAndDeriveDlcCpuAndKeyOnly)
{
    GameEnvironment env;
    auto game = VDGame::create();
    ChangeRecorder changes(*game);
    game->addTag("all");
    game->addTag("all");
    EXPECT_EQ(changes.count("categoryTagsAllKeys"), 1u); // a present tag keeps its index, silently
    game->removeTag("absent");
    // Unlike adding a tag that is present, removing one that is absent still announces, which
    // takes the count from 1 to 2.
    EXPECT_EQ(changes.count("categoryTagsAllKeys"), 2u);
    game->setIndexForTag(4, "all");
    EXPECT_EQ(game->categoryTags().at("all"), Value(4));

    // Three tags are derived from other properties: a parent product gives the DLC tag,
    // architecture "1" the disabled-CPU tag and type "S" the key-only tag. The second half undoes
    // each input and expects the tag to go as well.
    game->updateValue(Value("P1"), "parentPID");
    game->updateValue(Value("1"), "cpuArch");
    game->setAppType("S");
    EXPECT_TRUE(game->isTaggedWithDLC());
    EXPECT_TRUE(game->isTaggedWithCPUDisabled());
    EXPECT_TRUE(game->isTaggedWithKeyOnly());
    EXPECT_EQ(env.dlcParents, std::vector<std::string>{"P1"});

    game->updateValue(Value(""), "parentPID");
    game->updateValue(Value("2"), "cpuArch");
    game->setAppType("A");
    EXPECT_FALSE(game->isTaggedWithDLC());
    EXPECT_FALSE(game->isTaggedWithCPUDisabled());
    EXPECT_FALSE(game->isTaggedWithKeyOnly());
    // The cpudisabled change resets the action title on the main queue.
    EXPECT_TRUE(runMainLoopUntil([&] {
        // The recorder's list may grow while it is being read, so it is searched under its own
        // mutex. Two entries are awaited because cpudisabled changed twice, on with "1" and off
        // with "2".
        std::lock_guard lock(changes.mutex);
        return std::count(changes.invalidated.begin(), changes.invalidated.end(), "actionButtonTitle") >= 2;
    }));

    game->addTag("custom01");
    game->addTag("custom02");
    game->addTag("hidden");
    // Validation drops the custom tags not in the given set, so custom01 goes and custom02 stays.
    // An empty set removes the remaining custom tag, but "hidden" is not a custom tag and
    // survives.
    game->validateCustomTags({"custom02"});
    EXPECT_FALSE(game->isTaggedWith("custom01"));
    EXPECT_TRUE(game->isTaggedWithCustom("custom02"));
    game->validateCustomTags({});
    EXPECT_FALSE(game->isTaggedWith("custom02"));
    EXPECT_TRUE(game->isTaggedWithHidden());
}

// One thread keeps changing cpuArch, which adds and removes a derived tag, while the other reads
// the tags. No order is expected between them; the test wants no crash and the unrelated "all" tag
// still present.
TEST(GameRecord, TagsSurviveConcurrentDerivations)
{
    GameEnvironment env;
    auto game = VDGame::create();
    game->addTag("all");
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i)
            game->setValueForKey("cpuArch", Value(i % 2 ? "1" : "2"));
    });
    for (int i = 0; i < 2000; ++i) {
        game->isTaggedWithCPUDisabled();
        game->categoryTagsAllKeys();
    }
    // The worker holds the record by reference, so it must be finished before the last check and
    // before the local variables go away.
    worker.join();
    EXPECT_TRUE(game->isTaggedWith("all"));
}

TEST(GameRecord, CopyOwnsItsContainers)
{
    GameEnvironment env;
    auto game = VDGame::create();
    game->addTag("all");
    game->setMultipleBinaryArray(Value(Platform::Array{Value(Platform::Dictionary{{"a", Value("1")}})}));
    game->setStatus(std::string(S::GameReady));
    auto copy = game->copy();
    // A copy keeps the identity of the original; only the containers are separate. Changing the
    // copy's tags and array below must leave the original with one array entry and no "hidden"
    // tag.
    EXPECT_EQ(copy->GUID(), game->GUID());
    EXPECT_TRUE(copy->isGameReady());
    copy->addTag("hidden");
    copy->setMultipleBinaryArray(Value(Platform::Array{}));
    EXPECT_FALSE(game->isTaggedWithHidden());
    EXPECT_EQ(game->multipleBinaryArray().array()->size(), 1u);
}

// A cloud record is merged into a local one with the same product unless that one belongs to
// another user. The notification needs a pre-order that is tagged "cloud" and meets an
// install-ready cloud record.
TEST(GameRecord, CloudMergeRules)
{
    GameEnvironment env;
    env.user = "u1";
    auto cloud = VDGame::createWithProductID("P", "Shiny", false, "", "", "", "", "", "");
    cloud->addTag("cloud");
    cloud->setIsInstallReady(true);

    auto mine = VDGame::createWithProductID("P", "Old", false, "", "", "", "", "", "");
    mine->addTag("cloud");
    mine->updateValue(Value(true), "isPreOrder");
    EXPECT_TRUE(mine->updateWithCloudGame(*cloud));
    EXPECT_EQ(mine->title(), "Shiny");
    // The record had no owner, so the merge gives it the current user.
    EXPECT_EQ(mine->userID(), "u1");
    EXPECT_EQ(env.delivered, std::vector<std::string>{"“Shiny” is now available for download!"});

    auto other = VDGame::createWithProductID("P", "Old", false, "", "", "", "", "", "");
    // "u2" is not the current user "u1", so the merge is refused as a whole and even the title
    // stays as it was.
    other->setUserID("u2");
    EXPECT_FALSE(other->updateWithCloudGame(*cloud));
    EXPECT_EQ(other->title(), "Old");

    auto purchase = VDGame::createWithProductID("P", "Old", false, "", "", "", "", "", "");
    purchase->updateValue(Value(true), "isPreOrder");
    EXPECT_TRUE(purchase->updateWithCloudGame(*cloud)); // tagged "purchase", not "cloud": no notification
    EXPECT_EQ(env.delivered.size(), 1u);
}

TEST(GameRecord, ProgressIsPercentAndNeverLeftStale)
{
    GameEnvironment env;
    auto game = VDGame::create();
    ChangeRecorder changes(*game);
    game->setProgressPercentComplete(150);
    EXPECT_EQ(game->progressPercentComplete(), 100);
    game->setProgressPercentComplete(-3);
    EXPECT_EQ(game->progressPercentComplete(), 0);
    EXPECT_EQ(changes.count("progressPercentComplete"), 2u); // the ends announce at once

    // The clock is moved so that 10 falls outside the throttle period of the previous announcement
    // and is announced. The 20 follows at the same instant: it is stored but not announced, hence
    // 3 and not 4.
    env.clock.advance(1);
    game->setProgressPercentComplete(10);
    game->setProgressPercentComplete(20);
    EXPECT_EQ(changes.count("progressPercentComplete"), 3u); // throttled
    EXPECT_EQ(game->progressPercentComplete(), 20);
    // A fraction of 1.0 is 100 percent, and reaching an end bypasses the throttle although the
    // clock has not moved.
    game->setProgressFraction(1.0);
    EXPECT_EQ(changes.count("progressPercentComplete"), 4u);

    env.clock.advance(1);
    game->setProgressText("a");
    game->setProgressText("b");
    EXPECT_EQ(changes.count("progressText"), 1u);
    // The held-back text is announced on the main queue.
    EXPECT_TRUE(runMainLoopUntil([&] { return changes.count("progressText") == 2; }));
    EXPECT_EQ(game->progressText(), "b");
}

TEST(GameRecord, ApplicationLocationFollowsBookmarks)
{
    GameEnvironment env;
    auto game = VDGame::create();
    game->setAppURL("/lib/Games/Alpha/Game.app");
    EXPECT_TRUE(game->appBookmark());
    EXPECT_EQ(*game->appURL(), "/lib/Games/Alpha/Game.app");

    struct Case {
        const char *folderPath;
        const char *movedTo;
        const char *expectedFolder;
    };
    // The folder follows the application only if its last name equals that of the application's
    // new parent: "Beta" matches "Beta", "Alpha" does not. The last row matches too, but a folder
    // called "games" is shared by name too easily and is left alone.
    const Case cases[] = {
        {"/lib/Games/Alpha", "/lib/Games/Beta/Game.app", "/lib/Games/Alpha"},
        {"/old/place/Beta", "/lib/Games/Beta/Game.app", "/lib/Games/Beta"},
        {"/x/games", "/lib/games/Game.app", "/x/games"},
    };
    for (const auto &c : cases) {
        game->setAppURL("/lib/Games/Alpha/Game.app");
        game->setFolderPath(c.folderPath);
        // The move is registered after setAppURL, so the bookmark is made for the old place and
        // resolves to the new one. It is cleared at the end of the round, so that the next one
        // starts again from the old path.
        env.bookmarks->moved = {{"/lib/Games/Alpha/Game.app", c.movedTo}};
        EXPECT_EQ(*game->appURL(), c.movedTo);
        EXPECT_EQ(game->appPath(), c.movedTo);
        EXPECT_EQ(game->folderPath(), c.expectedFolder) << c.folderPath;
        env.bookmarks->moved.clear();
    }

    // When the bookmark no longer resolves, appURL falls back to the stored path and the bookmark
    // is dropped.
    env.bookmarks->broken = {game->appPath()};
    EXPECT_EQ(*game->appURL(), game->appPath());
    EXPECT_FALSE(game->appBookmark());

    game->setAppURL(std::nullopt);
    EXPECT_FALSE(game->appBookmark());
    EXPECT_EQ(game->appPath(), "");

    // setAppPath stores a plain path only; the transition then makes the bookmark from it.
    game->setAppPath("/p/Old.app");
    game->transitionFromAppPathToAppBookmark();
    EXPECT_TRUE(game->appBookmark());
}

} // namespace
