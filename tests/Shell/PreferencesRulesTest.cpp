/*
 * Checks four rules by direct calls, with no window: which help text a tag selects, where a chosen
 * folder puts the install, which folders are refused, and how a clean-up result is worded.
 * Expected values are literals, except that the refusal cases build some paths from the standard
 * folders of the environment the test runs in.
 */
#include "Client/Shell/VDHelpTexts.hpp"
#include "Client/Shell/VDPreferencesRules.hpp"
#include "Platform/Storage/StandardFolders.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace VDPreferencesRules;

TEST(PreferencesRules, HelpTagsPickTheirTexts)
{
    // Tags and indexes do not run in step: 7 gives 7, but 8 gives 9 and 16 goes back to 11. Tags
    // 17 and -1 give no index.
    const std::pair<int, std::optional<std::size_t>> cases[] = {
        {0, 0},
        {7, 7},
        {8, 9},
        {9, 12},
        {10, 10},
        {11, 13},
        {14, 16},
        {15, 17},
        {16, 11},
        {17, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto &[tag, index] : cases)
        EXPECT_EQ(helpTextIndexForTag(tag), index) << tag;
    VDLoadHelpTexts();
    // A fatal check, because the lines below index entries 13 and 26 directly.
    ASSERT_EQ(VDHelpTexts().size(), VDHelpTextCount);
    // No translation here: each text is its English key.
    EXPECT_EQ(VDHelpTexts()[13].rfind("The Orvelle Helper is a tiny application", 0), 0u);
    EXPECT_EQ(VDHelpTexts()[26], "To organize your collection, drag any game to “%@” in the Sidebar.");
}

TEST(PreferencesRules, ChosenFolderGetsTheInstallFolderNameAppended)
{
    EXPECT_EQ(installFolderTarget("/media/disk/Games", fs::path("/opt/Applications/Orvelle")),
              fs::path("/media/disk/Games/Orvelle"));
    // The trailing slash leaves this path with an empty filename(), yet the appended name must
    // still be OrvelleNet.
    EXPECT_EQ(installFolderTarget("/media/disk/Games", fs::path("/home/a/Applications/OrvelleNet/")),
              fs::path("/media/disk/Games/OrvelleNet"));
    EXPECT_EQ(installFolderTarget("/media/disk/Games", std::nullopt), fs::path("/media/disk/Games/Orvelle"));
}

TEST(PreferencesRules, RefusesTheCurrentFolderAndThePrivateHomes)
{
    const auto homes = privateHomes();
    const fs::path data = Platform::StandardFolders::dataHome();
    const fs::path install = "/opt/Applications/Orvelle";
    struct Case {
        fs::path chosen;
        bool refused;
    };
    // The install folder is refused only as itself, so its parent and its subfolder Games pass,
    // while the data and config homes also refuse what lies inside them. The data path with "2"
    // added shares the text prefix but is a sibling, so a plain string prefix test would wrongly
    // refuse it.
    const Case cases[] = {
        {install, true},
        {install / "", true},
        {"/opt/Applications", false},
        {install / "Games", false},
        {data, true},
        {data / "OrvelleNet", true},
        {Platform::StandardFolders::configHome() / "x", true},
        {Platform::StandardFolders::cacheHome(), true},
        {data.string() + "2", false},
        {"/media/disk/Games", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusesFolder(c.chosen, install, homes), c.refused) << c.chosen;
}

TEST(PreferencesRules, CleanUpAnswerNamesTheFreedSize)
{
    const auto none = cleanUpAnswer(0);
    EXPECT_EQ(none.title, "No Orvelle DMG files were removed from this computer’s system disk.");
    EXPECT_EQ(none.message, " ");
    // Sizes count in decimal units: 1500000 bytes read as 1.5 MB, with a no-break space before the
    // unit.
    const auto some = cleanUpAnswer(1500000);
    EXPECT_EQ(some.title, "Clean up complete.");
    EXPECT_EQ(some.message,
              "1.5\u00a0MB of Orvelle DMG files were found and removed from this computer’s system disk.");
}
