// The sidebar's category sources: the store's override records, the custom categories file
// and the overrides file.

#include "Client/LibraryViews/Sidebar/VDCategoryOverridesFile.hpp"
#include "Client/LibraryViews/Sidebar/VDCategorySections.hpp"
#include "Client/LibraryViews/Sidebar/VDCustomCategories.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/PropertyList.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Records = std::vector<VDCategoryDictionary>;

// Positions are text, as in the store's records, which lets a case pass "one" or " 2" as easily as
// a number.
VDCategoryDictionary record(const std::string &type, const std::string &section, const std::string &at,
                            const std::string &name)
{
    return {{"Type", type}, {"Category", section}, {"Subcategory", at}, {"CatName", name}};
}

std::vector<std::string> names(const VDCategorySection &section)
{
    std::vector<std::string> result;
    for (const auto &entry : section)
        result.push_back(entry.at("CatName"));
    return result;
}

// Section 2 holds four entries, so its valid positions are 0 to 3, and 4 is the place just past
// the end. The other sections hold a single entry, which makes a stray change to them easy to
// notice.
VDCategorySections sixSections()
{
    VDCategorySections sections(VDCategorySectionCount, VDCategorySection{{{"CatName", "H"}}});
    sections[2] = {{{"CatName", "H"}}, {{"CatName", "A"}}, {{"CatName", "B"}}, {{"CatName", "Blog"}}};
    return sections;
}

struct OverrideCase {
    const char *what;
    Records records;
    std::vector<std::string> expected;
};

// Records apply one after another, each seeing the list its predecessor left: removing 2 gives H,
// A, Blog, and inserting at 2 then gives H, A, X, Blog. An insert may go just past the end, at 4,
// but an override there may not. A record that does not fit is skipped without an error, and
// numbers are read strictly, so " 2" is no section.
TEST(CategoryOverrides, ApplyInOrderAndSkipWhatDoesNotFit)
{
    const std::vector<OverrideCase> cases = {
        {"override replaces", {record("Override", "2", "1", "X")}, {"H", "X", "B", "Blog"}},
        {"insert shifts", {record("Insert", "2", "1", "X")}, {"H", "X", "A", "B", "Blog"}},
        {"insert at the end", {record("Insert", "2", "4", "X")}, {"H", "A", "B", "Blog", "X"}},
        {"insert drops an equal-named follower",
         {record("Insert", "2", "3", "Blog")},
         {"H", "A", "B", "Blog"}},
        {"remove", {record("Remove", "2", "2", "")}, {"H", "A", "Blog"}},
        {"remove then insert lands in place",
         {record("Remove", "2", "2", ""), record("Insert", "2", "2", "X")},
         {"H", "A", "X", "Blog"}},
        {"unknown type", {record("Rename", "2", "1", "X")}, {"H", "A", "B", "Blog"}},
        {"override past the end", {record("Override", "2", "4", "X")}, {"H", "A", "B", "Blog"}},
        {"remove past the end", {record("Remove", "2", "9", "")}, {"H", "A", "B", "Blog"}},
        {"insert far past the end", {record("Insert", "2", "5", "X")}, {"H", "A", "B", "Blog"}},
        {"no such section", {record("Insert", "6", "1", "X")}, {"H", "A", "B", "Blog"}},
        {"position not a number", {record("Insert", "2", "one", "X")}, {"H", "A", "B", "Blog"}},
        {"negative position", {record("Remove", "2", "-1", "")}, {"H", "A", "B", "Blog"}},
        {"section not a number", {record("Remove", " 2", "1", "")}, {"H", "A", "B", "Blog"}},
    };
    for (const auto &c : cases) {
        // Starts from fresh sections, because the overrides change them in place.
        auto sections = sixSections();
        VDApplyCategoryOverrides(sections, c.records);
        EXPECT_EQ(names(sections[2]), c.expected) << c.what;
        // Section 1 keeps its single entry, so a record that names a bad section is not applied to
        // this neighbour instead.
        EXPECT_EQ(sections[1].size(), 1u) << c.what;
    }
}

// The value is taken whole or not at all: five sections are refused, and so are six when one of
// them holds a string in place of a dictionary.
TEST(CategorySections, OnlySixArraysOfDictionaries)
{
    Platform::Array section{Platform::Value(Platform::Dictionary{{"CatName", Platform::Value("H")}})};
    Platform::Array six(6, Platform::Value(section));
    EXPECT_TRUE(VDCategorySectionsFromValue(Platform::Value(six)));
    Platform::Array five(5, Platform::Value(section));
    EXPECT_FALSE(VDCategorySectionsFromValue(Platform::Value(five)));
    auto withString = six;
    withString[3] = Platform::Value(Platform::Array{Platform::Value("H")});
    EXPECT_FALSE(VDCategorySectionsFromValue(Platform::Value(withString)));
}

// The file's folder is not created until write is called, so a test that skips it meets a missing
// file.
class CustomCategoriesFile : public ::testing::Test {
  protected:
    OrvelleTest::TemporaryHome home;
    std::filesystem::path file = home.path() / "Custom" / "Custom Categories.plist";

    void write(const Platform::Array &entries)
    {
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(Platform::PropertyList::writeFile(file.string(), Platform::Value(entries)));
    }

    static Platform::Value entry(const std::string &name, const std::string &tag)
    {
        return Platform::Value(Platform::Dictionary{{"CatName", Platform::Value(name)},
                                                    {"CatTag", Platform::Value(tag)},
                                                    {"CatView", Platform::Value("1")}});
    }

    // Uses a new object each time, so the tags come from the file and not from an earlier list in
    // memory.
    std::vector<std::string> loadedTags()
    {
        VDCustomCategories custom(file);
        custom.load();
        return custom.tags();
    }
};

// A first start without a file still offers one category to work with, but loading alone must not
// write it to disk.
TEST_F(CustomCategoriesFile, MissingFileGivesOneDefaultInMemoryOnly)
{
    VDCustomCategories custom(file);
    custom.load();
    ASSERT_EQ(custom.entries().size(), 1u);
    EXPECT_EQ(custom.entries()[0].at("CatName"), "Custom Category 1");
    EXPECT_EQ(custom.entries()[0].at("CatTag"), "custom00");
    EXPECT_EQ(custom.entries()[0].at("CatEditable"), "1");
    EXPECT_FALSE(std::filesystem::exists(file));
}

// An unreadable file differs from a missing one: it gives an empty list, without the default
// category.
TEST_F(CustomCategoriesFile, NotAPropertyListGivesNone)
{
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(Platform::AtomicFile::writeFile(file, std::string_view("no list here")));
    EXPECT_TRUE(loadedTags().empty());
}

TEST_F(CustomCategoriesFile, KeepsTheFirstFourteenUniqueCustomTags)
{
    Platform::Array entries;
    // Writes custom00 to custom15, two more than are kept. The first fourteen stay, so the last
    // tag read is custom13.
    for (int n = 0; n < 16; ++n)
        entries.push_back(entry("C" + std::to_string(n), VDCustomCategories::tagForNumber(n)));
    write(entries);
    const auto tags = loadedTags();
    ASSERT_EQ(tags.size(), 14u);
    EXPECT_EQ(tags.back(), "custom13");
}

TEST_F(CustomCategoriesFile, DropsJunkTags)
{
    // Dropped in turn are a tag that is not a custom one, the second custom01, a number past 13, a
    // tag with a leading space, and an entry that is no dictionary. The good entry after them is
    // still read, so one bad entry does not end the loading.
    write({entry("Bought", "purchase"), entry("One", "custom01"), entry("Again", "custom01"),
           entry("Beyond", "custom14"), entry("Padded", " custom02"), Platform::Value("not a dictionary"),
           entry("Three", "custom03")});
    EXPECT_EQ(loadedTags(), (std::vector<std::string>{"custom01", "custom03"}));
}

TEST_F(CustomCategoriesFile, SavedListReadsBackSortedByNumber)
{
    VDCustomCategories custom(file);
    custom.add("Games 10", "custom00");
    custom.add("games 2", "custom01");
    custom.add("Games 1", "custom02");
    // A name made of blanks is refused, and the return value tells the caller so.
    EXPECT_FALSE(custom.rename("custom02", "  "));
    EXPECT_TRUE(custom.rename("custom02", "Arcade"));
    custom.sort();
    ASSERT_TRUE(custom.save());
    VDCustomCategories reread(file);
    reread.load();
    std::vector<std::string> order;
    for (const auto &e : reread.entries())
        order.push_back(e.at("CatName"));
    // Numbers within names compare by value and case is ignored. Plain byte order would put "Games
    // 10" before "games 2".
    EXPECT_EQ(order, (std::vector<std::string>{"Arcade", "games 2", "Games 10"}));
}

TEST(CustomCategoryNumbers, LowestFreeNumber)
{
    // The path is never read or written here, as the test neither loads nor saves.
    VDCustomCategories custom("/nonexistent");
    for (int n : {0, 1, 3})
        custom.add("x", VDCustomCategories::tagForNumber(n));
    // With 0, 1 and 3 taken, the gap at 2 is filled before the list grows to 4.
    EXPECT_EQ(custom.lowestFreeNumber(), 2);
    // Takes the remaining numbers, passing over 3, which is already in use. With none left, the
    // answer is empty rather than a number past the maximum.
    for (int n = 2; n < VDCustomCategories::maximum; ++n)
        if (n != 3)
            custom.add("x", VDCustomCategories::tagForNumber(n));
    EXPECT_EQ(custom.lowestFreeNumber(), std::nullopt);
}

TEST(CategoryOverridesFile, ReadsBackOnlyArraysOfStringDictionaries)
{
    OrvelleTest::TemporaryHome home;
    const auto file = home.path() / "CatOverrides.dat";
    const Records records = {record("Insert", "2", "3", "Blog")};
    ASSERT_TRUE(VDCategoryOverridesFile::write(file, records));
    EXPECT_EQ(VDCategoryOverridesFile::read(file), records);

    // Each shape is a valid property list that fails at a different depth: no array at the top, an
    // entry that is no dictionary, a number where a string belongs, and an array where a string
    // belongs.
    const std::vector<Platform::Value> wrongShapes = {
        Platform::Value(Platform::Dictionary{}), Platform::Value(Platform::Array{Platform::Value("Insert")}),
        Platform::Value(
            Platform::Array{Platform::Value(Platform::Dictionary{{"Category", Platform::Value(2)}})}),
        Platform::Value(Platform::Array{
            Platform::Value(Platform::Dictionary{{"CatName", Platform::Value(Platform::Array{})}})})};
    for (const auto &shape : wrongShapes) {
        ASSERT_TRUE(Platform::PropertyList::writeFile(file.string(), shape));
        // A wrong shape gives no result at all, which a caller can tell apart from a valid list.
        EXPECT_FALSE(VDCategoryOverridesFile::read(file));
    }
}

} // namespace
