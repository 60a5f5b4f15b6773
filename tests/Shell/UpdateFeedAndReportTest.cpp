// Which feed item a machine gets, and the texts of update error reports.

#include "Client/Shell/VDUpdateErrorReport.hpp"
#include "Client/Shell/VDUpdateItemFilter.hpp"
#include "Platform/Net/HttpError.hpp"
#include "Platform/System/UpdaterError.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

namespace U = Platform::UpdaterError;

Platform::Appcast fixtureAppcast()
{
    std::ifstream in(std::string(ORVELLE_TEST_FIXTURES) + "/updates/filter-appcast.xml");
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return *Platform::Appcast::parse(text);
}

struct FilterCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char *name;
    std::string cpu;
    bool translated;
    bool beta;
    std::string language;
    // Title of the fixture item that this machine must be given.
    const char *expectedTitle;
};

class UpdateFeedFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(UpdateFeedFilterTest, PicksTheHighestQualifyingItem)
{
    const auto appcast = fixtureAppcast();
    // Fatal, because the expected titles below only mean something against the full set of fixture
    // items.
    ASSERT_EQ(appcast.items.size(), 7u); // the item without an enclosure is no item
    const auto &c = GetParam();
    const VDUpdateItemFilter filter(VDUpdateItemFilter::Machine{c.cpu, c.translated, c.beta, c.language});
    EXPECT_EQ(filter.bestItem(appcast).title, c.expectedTitle);
}

// Rows differ in few fields, so that a failure points at one rule. On x86_64 without beta,
// en_US.UTF-8 gets "english" and de_DE gets "x86"; turning beta on for de_DE gives "beta". For
// arm64 with de_DE, the translated flag alone moves the result from "arm" to "x86". The language
// values EN and C also count as English. An empty machine name still gets an item, the untyped
// one.
INSTANTIATE_TEST_SUITE_P(
    Machines, UpdateFeedFilterTest,
    ::testing::Values(FilterCase{"EnglishUser", "x86_64", false, false, "en_US.UTF-8", "english"},
                      FilterCase{"BritishUser", "x86_64", false, false, "en_GB", "english"},
                      FilterCase{"UpperCaseEnglish", "x86_64", false, false, "EN", "english"},
                      FilterCase{"OneLetterLanguage", "x86_64", false, false, "C", "english"},
                      FilterCase{"GermanUserGetsTheTypedItem", "x86_64", false, false, "de_DE", "x86"},
                      FilterCase{"BetaParticipant", "x86_64", false, true, "de_DE", "beta"},
                      FilterCase{"ArmMachine", "arm64", false, false, "de_DE", "arm"},
                      FilterCase{"TranslatedArmTieKeepsTheEarlier", "arm64", true, false, "de_DE", "x86"},
                      FilterCase{"UntypedTieKeepsTheEarlier", "i386", false, false, "de_DE", "untyped"},
                      FilterCase{"UnknownMachine", "", false, false, "de_DE", "untyped"},
                      FilterCase{"PowerPC", "ppc", false, false, "de_DE", "ppc"}),
    [](const auto &info) { return std::string(info.param.name); });

// The only item is typed ppc and the machine is x86_64, so nothing is left to choose. The caller
// then gets an item whose isEmpty() is true, and has to test for that before using it.
TEST(UpdateFeedFilterTest, NothingQualifiesGivesTheEmptyItem)
{
    Platform::AppcastItem item;
    item.version = "2.7.99";
    item.url = "https://x/a";
    item.cpuType = "ppc";
    Platform::Appcast appcast;
    appcast.items.push_back(item);
    EXPECT_TRUE(VDUpdateItemFilter({"x86_64", false, false, "en"}).bestItem(appcast).isEmpty());
}

TEST(UpdateFeedFilterTest, MachineNamesComeFromUname)
{
    // The names on the right are the ones the filter cases above use for a machine. An unknown
    // machine such as riscv64 maps to the empty string, which the UnknownMachine case shows still
    // receives the untyped item.
    EXPECT_EQ(VDUpdateItemFilter::cpuTypeNameForMachine("aarch64"), "arm64");
    EXPECT_EQ(VDUpdateItemFilter::cpuTypeNameForMachine("x86_64"), "x86_64");
    EXPECT_EQ(VDUpdateItemFilter::cpuTypeNameForMachine("i686"), "i386");
    EXPECT_EQ(VDUpdateItemFilter::cpuTypeNameForMachine("riscv64"), "");
}

TEST(UpdateErrorReportTest, ReducesNothingForThisMachine)
{
    // Only the reason differs between the two calls that matter here: having no item for this
    // system is reported, with the second argument printed as Beta Participation, while already
    // being on the latest version gives no text at all.
    const auto error = U::noUpdate(U::NoItemForThisSystem, "none");
    EXPECT_EQ(
        VDUpdateErrorReport::reduceDescription(error, true),
        "[OVL REDUCED]\nDomain = OUUpdaterErrorDomain, Code = 1001\nReason = 3, Beta Participation = 1");
    EXPECT_FALSE(VDUpdateErrorReport::reduceDescription(U::noUpdate(U::OnLatestVersion, "latest"), false));
}

TEST(UpdateErrorReportTest, ReducesADownloadChainEndingOffline)
{
    Platform::Error offline{
        Platform::HttpErrorDomain, -1009, "offline", {{"URL", Platform::Value("https://u/a")}}};
    // Three errors deep: DownloadFailed holds InstallationError, which holds the offline error.
    // The report names the outermost code, 2001, and the innermost, -1009, and leaves out the one
    // between them.
    const auto chain = U::withUnderlying(U::make(U::DownloadFailed, "download"),
                                         U::withUnderlying(U::make(U::InstallationError, "inner"), offline));
    EXPECT_EQ(VDUpdateErrorReport::reduceDescription(chain, false),
              "[OVL REDUCED]\nDomain = OUUpdaterErrorDomain, Code = 2001\nUnderlying Domain = HttpClient, "
              "Underlying Code = -1009, Underlying UserInfo = {URL = https://u/a;}");

    // With no user info the report prints "UserInfo n/a" in place of the braces.
    Platform::Error bare{Platform::HttpErrorDomain, Platform::HttpErrorCode::TimedOut, "", {}};
    EXPECT_NE(
        VDUpdateErrorReport::reduceDescription(U::withUnderlying(U::make(U::DownloadFailed, ""), bare), false)
            ->find("Underlying Code = -1001, Underlying UserInfo = UserInfo n/a"),
        std::string::npos);

    // A cancelled request at the end of the chain suppresses the report, although the outer error
    // is the same DownloadFailed that is reported above.
    Platform::Error refused{Platform::HttpErrorDomain, Platform::HttpErrorCode::Cancelled, "", {}};
    EXPECT_FALSE(VDUpdateErrorReport::reduceDescription(
        U::withUnderlying(U::make(U::DownloadFailed, ""), refused), false));
    // The unreduced description of an error with no message and no user info is just its domain
    // and code.
    EXPECT_EQ(VDUpdateErrorReport::description(Platform::Error{"X", 7, "", {}}, false),
              "domain = X, code = 7");
}

TEST(UpdateErrorReportTest, LogAndPreferenceTexts)
{
    // All entries share one time, so only their texts can decide which are kept.
    const Platform::Date at{1'700'000'000};
    const auto text = VDUpdateErrorReport::logText({{at, "abc"},
                                                    {at, "Loading the update feed"},
                                                    {at, std::string("failed: ") + U::domain},
                                                    {at, "Found update 2.7.54"}});
    ASSERT_TRUE(text);
    // Four entries would need at least three commas, so a single one shows that some were dropped.
    // The entry "abc" is one of them, since on its own it yields no text below.
    EXPECT_EQ(std::count(text->begin(), text->end(), ','), 1);
    EXPECT_NE(text->find(" Loading the update feed,"), std::string::npos);
    // Checks only that the time's colon follows two characters; the digits are not compared, so
    // the test does not depend on the time zone.
    EXPECT_EQ((*text)[2], ':');
    EXPECT_FALSE(VDUpdateErrorReport::logText({{at, "abc"}}));

    // Keys are chosen by the prefix and keep it in the output; "Other" is dropped and true is
    // written as 1.
    EXPECT_EQ(VDUpdateErrorReport::preferencesText({{"OUFeedURL", Platform::Value("u")},
                                                    {"Other", Platform::Value(1)},
                                                    {"OUFlag", Platform::Value(true)}},
                                                   "OU"),
              "OUFeedURL:u,OUFlag:1");
    // When no key matches, the result is absent rather than an empty string.
    EXPECT_FALSE(VDUpdateErrorReport::preferencesText({{"Other", Platform::Value(1)}}, "OU"));
}

} // namespace
