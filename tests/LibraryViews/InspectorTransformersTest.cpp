/*
 * Checks the named transformers that turn a record's value into the text of an inspector field and
 * back. Each test looks a transformer up by name, then calls its forward or reverse function and
 * compares the result with a table or with the original value. Bookmarks go through a fake that
 * the fixture shares with the transformers, so a test decides which paths have moved, fail to
 * resolve or cannot be bookmarked by filling the fake before it converts anything.
 */
#include "Client/LibraryViews/Inspector/VDInspectorTransformers.hpp"
#include "tests/Games/GameTestSupport.hpp"

#include <gtest/gtest.h>

namespace OrvelleTest {
namespace {

using Platform::Value;

class InspectorTransformersTest : public ::testing::Test {
  protected:
    // Must stay above the transformers: members are initialised in the order of declaration, and
    // the transformers are built from this pointer.
    std::shared_ptr<FakeBookmarks> bookmarks = std::make_shared<FakeBookmarks>();
    VDInspectorTransformers transformers{bookmarks};

    const VDInspectorTransformer &named(const std::string &name)
    {
        const auto *found = transformers.named(name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // A bookmark here is simply the bytes of its path, which lets the tables name one by the path
    // it was made for.
    static Value bookmarkOf(const std::string &path)
    {
        return Value(Platform::Data(path.begin(), path.end()));
    }
};

TEST_F(InspectorTransformersTest, ForwardTexts)
{
    // Unusable input gives text too, never an error: a size of 0 or one held as a string shows
    // nothing, and a missing boolean shows "0". Sizes count in decimal units, so 1500000 is 1.5
    // MB, with a no-break space before the unit. Tags are printed with sorted keys, "alpha" before
    // "zeta", whatever order they were given in.
    struct Row {
        const char *transformer;
        Value value;
        std::string text;
    } rows[] = {
        {"VDBOOLPropertyTransformer", Value(true), "1"},
        {"VDBOOLPropertyTransformer", Value(false), "0"},
        {"VDBOOLPropertyTransformer", Value(), "0"},
        {"VDAllocatedSizeTransformer", Value(0), ""},
        {"VDAllocatedSizeTransformer", Value("1500"), ""},
        {"VDAllocatedSizeTransformer", Value(1500000), "1.5\u00a0MB"},
        {"VDCategoryTagsTransformer", Value(), ""},
        {"VDCategoryTagsTransformer", Value(Platform::Dictionary{}), ""},
        {"VDCategoryTagsTransformer", Value(Platform::Dictionary{{"zeta", 1}, {"alpha", "x"}}),
         "{\n  \"alpha\": \"x\",\n  \"zeta\": 1\n}"},
        {"VDDictionaryPropertyTransformer", Value(), ""},
        {"VDBookmarkTransformer", Value(), ""},
        {"VDBookmarkTransformer", bookmarkOf("/games/Here.app"), "/games/Here.app"},
        {"VDBookmarkTransformer", bookmarkOf("/games/Moved.app"), "[STALE] /elsewhere/Moved.app"},
        {"VDBookmarkTransformer", bookmarkOf("/games/Broken.app"), "[COULD NOT RESOLVE] cannot resolve"},
    };
    // The moved path resolves to its new place and is shown with the stale mark; the broken one
    // shows the reason in place of a path.
    bookmarks->moved["/games/Moved.app"] = "/elsewhere/Moved.app";
    bookmarks->broken.push_back("/games/Broken.app");
    for (const auto &row : rows)
        EXPECT_EQ(named(row.transformer).forward(row.value), row.text) << row.transformer << " " << row.text;
}

TEST_F(InspectorTransformersTest, ReverseStoresOrRefuses)
{
    struct Row {
        const char *transformer;
        std::string text;
        // Value() is different from nullopt: clearing the tags or dictionary field stores an empty
        // value, while unreadable text stores nothing.
        std::optional<Value> stored; // nullopt: refused, the value stays
    } rows[] = {
        {"VDBOOLPropertyTransformer", "1", Value(true)},
        {"VDBOOLPropertyTransformer", "yes", Value(false)},
        {"VDBOOLPropertyTransformer", "", Value(false)},
        {"VDCategoryTagsTransformer", "{\"cloud\": 1, \"custom\": [\"a\"]}",
         Value(Platform::Dictionary{{"cloud", 1}, {"custom", Value(Platform::Array{"a"})}})},
        {"VDCategoryTagsTransformer", "[\"cloud\"]", std::nullopt},
        {"VDCategoryTagsTransformer", "{\"cloud\": ", std::nullopt},
        {"VDCategoryTagsTransformer", "", Value()},
        {"VDDictionaryPropertyTransformer", "<plist><dict><key>a</key>", std::nullopt},
        {"VDDictionaryPropertyTransformer", "", Value()},
        {"VDBookmarkTransformer", "/games/New.app", bookmarkOf("/games/New.app")},
        {"VDBookmarkTransformer", "/nowhere", std::nullopt},
    };
    bookmarks->unbookmarkable.push_back("/nowhere");
    for (const auto &row : rows)
        EXPECT_EQ(named(row.transformer).reverse(row.text), row.stored) << row.transformer << " " << row.text;
    // Having no reverse function is what marks a transformer as display only.
    EXPECT_FALSE(named("VDAllocatedSizeTransformer").reverse);
    EXPECT_EQ(transformers.named("NSUnknownTransformer"), nullptr);
}

TEST_F(InspectorTransformersTest, PropertyListRoundTrip)
{
    // Mixes a string, an integer, a boolean and a fraction, two of them inside a nested array, so
    // a type lost on the way would show.
    const Value original(Platform::Dictionary{
        {"name", "Quake"}, {"count", 3}, {"nested", Value(Platform::Array{Value(true), Value(2.5)})}});
    const auto &plist = named("VDDictionaryPropertyTransformer");
    const auto text = plist.forward(original);
    // The round trip alone would pass with any format that reads its own output; this pins the
    // text to XML.
    EXPECT_NE(text.find("<?xml"), std::string::npos);
    EXPECT_EQ(plist.reverse(text), original);
}

} // namespace
} // namespace OrvelleTest
