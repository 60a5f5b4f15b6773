/*
 * Checks string lookup against real gettext catalogues, compiled from the fixtures into a
 * temporary folder for each test. A test points StringsTable at that folder, selects a language
 * through the environment, and compares the lookups with the translation or, where there is none,
 * with the key itself. Locale folder and language are process-wide state, so the tests set both
 * before looking anything up.
 */
#include "Platform/Core/StringsTable.hpp"

#include "tests/support/TemporaryHome.hpp"

#include <clocale>
#include <cstdlib>
#include <glib.h>
#include <gtest/gtest.h>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// Compiles the fixture catalogues the way the build compiles the application's.
fs::path compileFixtureCatalogues()
{
    const fs::path sources = fs::path(ORVELLE_TEST_FIXTURES) / "Translations";
    const fs::path locale = OrvelleTest::makeTemporaryFolder("locale");
    for (const auto &entry : fs::recursive_directory_iterator(sources)) {
        if (entry.path().extension() != ".po")
            continue;
        const auto language = entry.path().parent_path().filename();
        // Follows the layout gettext searches: a source at de/VDAlerts.po becomes
        // de/LC_MESSAGES/VDAlerts.mo, so the file name is the table name.
        const auto out = locale / language / "LC_MESSAGES" / (entry.path().stem().string() + ".mo");
        fs::create_directories(out.parent_path());
        const char *argv[] = {"msgfmt", "-o", out.c_str(), entry.path().c_str(), nullptr};
        // Starts as a failure, so that the status check also fails if msgfmt could not be
        // launched.
        gint status = -1;
        EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                 nullptr, nullptr, nullptr, &status, nullptr));
        EXPECT_EQ(status, 0) << entry.path();
    }
    return locale;
}

// Sets the message language for one test and puts the old one back.
class Language {
  public:
    explicit Language(const char *language)
    {
        if (const char *old = std::getenv("LANGUAGE"))
            old_ = old;
        setenv("LANGUAGE", language, 1);
        setenv("LC_ALL", "C.UTF-8", 1); // exists in every glibc; LANGUAGE is honoured with it
        // An empty name makes the C library read the locale from the environment again; setenv
        // alone would not change the locale already in force.
        std::setlocale(LC_ALL, "");
    }
    ~Language()
    {
        if (old_.empty())
            unsetenv("LANGUAGE");
        else
            setenv("LANGUAGE", old_.c_str(), 1);
        std::setlocale(LC_ALL, "");
    }

  private:
    std::string old_;
};

} // namespace

TEST(StringsTable, TranslationsOverrideKeysAndEverythingElseGivesTheKey)
{
    StringsTable::setLocaleFolder(compileFixtureCatalogues());
    Language german("de");
    struct Case {
        const char *table;
        const char *key;
        const char *expected;
    } cases[] = {
        {"VDAlerts", "Are you sure?", "Sind Sie sicher?"},
        {"VDAlerts", "“%@” is currently downloading.", "„%@“ wird gerade geladen."},
        {"VDAlerts", "Move to Trash complete.", "Move to Trash complete."}, // untranslated entry
        {"VDAlerts", "Not in the table", "Not in the table"},
        {"VDAlerts", "Cancel", "Cancel"}, // another table's entry
        {"Localizable", "Cancel", "Abbrechen"},
        {"", "Cancel", "Abbrechen"},                  // empty name: the default table
        {"VDHelp", "Are you sure?", "Are you sure?"}, // no such catalogue
        {"VDAlerts", "", ""},                         // not the catalogue header
    };
    for (const auto &c : cases)
        EXPECT_EQ(localizedString(c.key, c.table), c.expected) << c.table << " / " << c.key;
    // Leaving out the table must give the same entry as the empty name and as Localizable above.
    EXPECT_EQ(localizedString("Cancel"), "Abbrechen");
}

TEST(StringsTable, OtherLanguagesAndMissingFoldersFallBackToKeys)
{
    const auto compiled = compileFixtureCatalogues();
    StringsTable::setLocaleFolder(compiled);
    {
        // The block ends the French setting before the German one begins, so each object restores
        // the value it found.
        Language french("fr");
        EXPECT_EQ(localizedString("Are you sure?", "VDAlerts"), "Are you sure?");
    }
    Language german("de");
    EXPECT_EQ(localizedString("Are you sure?", "VDAlerts"), "Sind Sie sicher?");
    // Moving the folder rebinds tables already in use.
    StringsTable::setLocaleFolder(OrvelleTest::makeTemporaryFolder("empty"));
    EXPECT_EQ(localizedString("Are you sure?", "VDAlerts"), "Are you sure?");
    // Going back to the first folder shows that neither the earlier translation nor the miss just
    // seen sticks: the same key must follow the folder each time.
    StringsTable::setLocaleFolder(compiled);
    EXPECT_EQ(localizedString("Are you sure?", "VDAlerts"), "Sind Sie sicher?");
}
