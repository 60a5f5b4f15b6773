/*
 * Checks that alert texts fall back to their lookup keys, take a translation when a compiled table
 * has one, and can be shown in pairs by the debug walk; the filling of placeholders is tested
 * separately at the end. Locale folder, language variables, store site and alert presenter are
 * shared by the whole process, so a test sets up what it depends on first. The folder has to be in
 * place before VDLoadAlertStrings fills the texts.
 */
#include "Client/Foundation/VDAlertStrings.hpp"

#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDFormatString.hpp"
#include "Client/Foundation/VDStoreSite.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/UI/ScriptedAlertPresenter.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <clocale>
#include <glib.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The German fixture tables, compiled as the build compiles the application's.
fs::path compiledFixtureTables()
{
    // Lays the tables out as gettext looks them up, language/LC_MESSAGES/table.mo, so the returned
    // folder can go straight to setLocaleFolder. Failures are reported with EXPECT because ASSERT
    // returns without a value, which does not compile in a function that returns a path.
    const fs::path locale = OrvelleTest::makeTemporaryFolder("locale");
    for (const char *table : {"VDAlerts", "Localizable"}) {
        const fs::path source =
            fs::path(ORVELLE_TEST_FIXTURES) / "Translations" / "de" / (std::string(table) + ".po");
        const fs::path out = locale / "de" / "LC_MESSAGES" / (std::string(table) + ".mo");
        // msgfmt writes its output file but creates no folders for it.
        fs::create_directories(out.parent_path());
        const char *argv[] = {"msgfmt", "-o", out.c_str(), source.c_str(), nullptr};
        // Starting at -1 lets a process that was never spawned fail the status check below as
        // well.
        gint status = -1;
        EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                 nullptr, nullptr, nullptr, &status, nullptr));
        EXPECT_EQ(status, 0);
    }
    return locale;
}

void useLanguage(const char *language)
{
    // gettext ignores LANGUAGE while the locale is plain "C", so LC_ALL names C.UTF-8. The
    // setlocale call makes the process take up the new variables, and they stay in force for later
    // tests.
    setenv("LANGUAGE", language, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "");
}

} // namespace

TEST(VDAlertStrings, WithoutATableEveryTextIsItsKey)
{
    Platform::StringsTable::setLocaleFolder(OrvelleTest::makeTemporaryFolder("empty"));
    VDSetStoreSite("Example Store", "https://store.example/");
    VDLoadAlertStrings();
    const auto entries = VDAlertStringEntries();
    // The indexes used below reach 241, so a shorter list has to end the test here.
    ASSERT_EQ(entries.size(), 266u);
    for (const auto &entry : entries)
        EXPECT_EQ(*entry.text, entry.key);
    // Exact texts, typos and odd quotes included: they are the lookup keys.
    EXPECT_EQ(entries.front().key, "This application appears to be damaged or incomplete.");
    EXPECT_EQ(VDAlertAnUnknownErrorOccuredWhileTryingToInstall,
              "An unknown error occured while trying to install Apple’s Rosetta software.");
    EXPECT_EQ(VDAlertTheDownloadRequestForNotBeResolved, "The download request for “%@” not be resolved.");
    EXPECT_EQ(VDAlertThisGameWillNowOpen, "This game will now open ‘%@‘");
    // The trailing newline is part of the key; without it a lookup in a table would miss.
    EXPECT_EQ(VDAlertWeRecommendThatYouDeleteThisCopyOf.back(), '\n');
    // Texts that name the store follow its settings.
    EXPECT_EQ(VDAlertStoreIsTemporarilyUnavailable, "Example Store is temporarily unavailable.");
    EXPECT_EQ(VDAlertToReconnectToStore, "To reconnect to Example Store, please quit and restart the app.");
    EXPECT_EQ(VDAlertPleaseVisitClientDownloadPage,
              "Please visit https://store.example/download to download the latest version of this software.");
    VDSetStoreSite(VDStoreDefaultSiteName, VDStoreDefaultWebBase);

    const auto &walk = VDAlertWalkStrings();
    // Title and message are shown together, so 238 texts make 119 alerts. The walk falls behind
    // the entries as some are skipped: index 36 matches entry 37 after one skip, and the last
    // index, 237, matches entry 241 after four.
    ASSERT_EQ(walk.size(), 238u);
    EXPECT_EQ(walk[0], entries[0].key);
    EXPECT_EQ(walk[36], entries[37].key); // entry 19 is skipped
    EXPECT_EQ(walk.back(), entries[241].key);
}

TEST(VDAlertStrings, ATranslationOverridesItsKey)
{
    Platform::StringsTable::setLocaleFolder(compiledFixtureTables());
    useLanguage("de");
    VDLoadAlertStrings();
    EXPECT_EQ(VDAlertAreYouSure, "Sind Sie sicher?");
    EXPECT_EQ(VDAlertIsCurrentlyDownloading, "„%@“ wird gerade geladen.");
    EXPECT_EQ(VDAlertMoveToTrashComplete, "Move to Trash complete."); // not translated
}

TEST(VDAlertStrings, DebugWalkShowsPairsUntilStopped)
{
    // Replaces the German tables an earlier test may have left, since English texts are expected
    // below.
    Platform::StringsTable::setLocaleFolder(OrvelleTest::makeTemporaryFolder("empty"));
    VDLoadAlertStrings();
    auto presenter = std::make_shared<Platform::ScriptedAlertPresenter>();
    VDSetAlertPresenter(presenter);
    // One answer is used per alert, in this order. The third button, the counter, continues the
    // walk just as "Keep Going" does.
    presenter->script({Platform::AlertResponse::first, false});
    presenter->script({Platform::AlertResponse::third, false});
    presenter->script({Platform::AlertResponse::second, false});
    VDTestAlertStrings();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil(
        [&] { return presenter->openAlerts().empty() && presenter->presented().size() == 3; }));
    // Gives a fourth alert time to appear in case the stop was ignored; the count below could
    // otherwise pass too early.
    OrvelleTest::runMainLoopFor(0.05);
    const auto &shown = presenter->presented();
    ASSERT_EQ(shown.size(), 3u); // "Stop The Test!" on the third ends the walk
    EXPECT_EQ(shown[0].request.title, "This application appears to be damaged or incomplete.");
    EXPECT_EQ(shown[0].request.message, VDAlertWalkStrings()[1]);
    EXPECT_EQ(shown[0].request.buttonTitles,
              (std::vector<std::string>{"Keep Going", "Stop The Test!", "1 of 119"}));
    // An alert takes two texts, so the third one starts at index 4.
    EXPECT_EQ(shown[2].request.title, VDAlertWalkStrings()[4]);
    EXPECT_EQ(shown[2].request.buttonTitles.back(), "3 of 119");
    VDSetAlertPresenter(nullptr);
}

TEST(VDFormatString, FillsPlaceholdersTolerantly)
{
    // Plain placeholders take the arguments in turn, while numbered ones count from one. That is
    // why %0$@ stays as text. A number far past the list stays too, unlike a plain placeholder
    // without an argument, which becomes empty.
    struct Case {
        const char *format;
        std::vector<VDFormatArgument> arguments;
        const char *expected;
    } cases[] = {
        {"“%@” requires macOS %@ or later.", {"Quake", "10.15"}, "“Quake” requires macOS 10.15 or later."},
        {"Error %d occurred (%@)", {-1001, "timeout"}, "Error -1001 occurred (timeout)"},
        {"%ld of %lu, %u, %i", {1, 2, 3, 4}, "1 of 2, 3, 4"},
        {"%2$@ before %1$@", {"one", "two"}, "two before one"},  // a translation reordering
        {"%@ and %@", {"only"}, "only and "},                    // missing argument: empty
        {"%@", {"a", "b"}, "a"},                                 // surplus argument ignored
        {"%d", {"text"}, "text"},                                // other kind: as it is
        {"100%% sure, %s %n %x %", {}, "100% sure, %s %n %x %"}, // nothing else interpreted
        {"%0$@ %999999999$@ %l@", {"x"}, "%0$@ %999999999$@ %l@"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDFormatString(c.format, c.arguments), c.expected) << c.format;
}
