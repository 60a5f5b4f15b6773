/*
 * Checks the collection, date and dictionary helpers on small fixed inputs. The single-object
 * lookups take a container, a wanted value and a projection, and answer with a pointer to the
 * first match inside the container or nullptr, so the container has to outlive the result. The
 * other helpers answer with new values that are compared directly.
 */
#include "Client/Foundation/Extensions.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace Extensions;
using Platform::Date;

namespace {

struct Game {
    std::string guid;
    std::optional<std::string> title;
    int kind = 0;
    bool operator==(const Game &) const = default;
    // std::set needs an ordering. The defaulted one compares guid first, so a set of these games
    // runs g1, g2, g3.
    auto operator<=>(const Game &) const = default;
};

// Two games share kind 1 and one has no title, so the lookups meet both a duplicate and a missing
// value.
const std::vector<Game> games = {
    {"g1", "Alpha", 1},
    {"g2", std::nullopt, 2},
    {"g3", "Gamma", 1},
};

} // namespace

TEST(Extensions, ArrayLookupsByProjection)
{
    const auto byKind = [](const Game &g) { return g.kind; };
    const auto byTitle = [](const Game &g) { return g.title; };
    ASSERT_NE(firstObjectWithValue(games, 1, byKind), nullptr);
    EXPECT_EQ(firstObjectWithValue(games, 1, byKind)->guid, "g1");
    EXPECT_EQ(firstObjectWithValue(games, 7, byKind), nullptr);
    // The search passes g2, whose title is missing, before it reaches g3, so a missing value must
    // compare as unequal rather than fail.
    EXPECT_EQ(firstObjectWithValue(games, std::string("Gamma"), byTitle)->guid, "g3");
    EXPECT_EQ(filteredArrayWithValue(games, 1, byKind).size(), 2u);
    EXPECT_TRUE(filteredArrayWithValue(games, 9, byKind).empty());
    // A member projection works as a key path too.
    EXPECT_EQ(firstObjectWithValue(games, std::string("g2"), &Game::guid)->kind, 2);

    // Platform values: a null value never matches, not even a null value.
    const std::vector<Platform::Dictionary> records = {{{"id", "1"}}, {{"name", "x"}}};
    const auto byId = [](const Platform::Dictionary &d) { return d.count("id") ? d.at("id") : Platform::Value(); };
    EXPECT_EQ(firstObjectWithValue(records, Platform::Value(), byId), nullptr);
    // Comparing addresses shows that the result points at the element itself and not at a copy.
    EXPECT_EQ(firstObjectWithValue(records, Platform::Value("1"), byId), &records[0]);
}

TEST(Extensions, ArrayAndSetOperations)
{
    EXPECT_EQ(arrayByRemovingObject(std::vector<int>{1, 2, 1, 3}, 1), (std::vector<int>{2, 3}));
    EXPECT_EQ(objectsPassingTest(std::vector<int>{5, 6, 7, 8},
                                 [](int v, std::size_t i, bool &stop) {
                                     // Stop becomes true at index 2, where the value is 7. That
                                     // element is still in the result, so setting stop does not
                                     // discard the verdict of the same call.
                                     stop = i == 2;
                                     return v % 2 == 1;
                                 }),
              (std::vector<int>{5, 7}));
    EXPECT_TRUE(allObjectsAreIdentical(std::vector<std::string>{}));
    EXPECT_TRUE(allObjectsAreIdentical(std::vector<std::string>{"a", "a"}));
    EXPECT_FALSE(allObjectsAreIdentical(std::vector<std::string>{"a", "b"}));

    const std::set<Game> set(games.begin(), games.end());
    EXPECT_EQ(setByRemovingObject(set, games[0]).size(), 2u);
    const auto byKind = [](const Game &g) { return g.kind; };
    EXPECT_EQ(filteredSetWithValue(set, 1, byKind)->size(), 2u);
    EXPECT_EQ(filteredSetWithValue(set, 9, byKind), std::nullopt); // nil, not an empty set
    // Both conditions must hold for one element. Kind 1 fits g1 and g3, and the guid then picks
    // g3. With kind 2 the sole candidate is g2, so asking for g3 as well finds nothing.
    EXPECT_EQ(firstObjectWithValue(set, 1, byKind, std::string("g3"), &Game::guid)->guid, "g3");
    EXPECT_EQ(firstObjectWithValue(set, 2, byKind, std::string("g3"), &Game::guid), nullptr);
}

TEST(Extensions, DatesAndDictionaries)
{
    struct Case {
        const char *text;
        double seconds;
    };
    // The leading number counts and the rest is ignored: " 12.5abc" skips the space and gives
    // 12.5, while "abc" has no number and gives 0 instead of an error.
    const Case cases[] = {{"1700000000", 1700000000}, {" 12.5abc", 12.5}, {"-3", -3}, {"abc", 0}, {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(dateWithStringTimeIntervalSince1970(c.text).secondsSince1970, c.seconds) << c.text;

    const Date base{1'000'000};
    // The distance must be strictly less than the limit, so zero hours excludes even the same
    // instant. For one hour, 3599 seconds pass and 3600 do not, in either direction.
    EXPECT_FALSE(isWithinHours(base, 0, base));
    EXPECT_TRUE(isWithinHours(Date{base.secondsSince1970 + 3599}, 1, base));
    EXPECT_FALSE(isWithinHours(Date{base.secondsSince1970 + 3600}, 1, base));
    EXPECT_FALSE(isWithinHours(Date{base.secondsSince1970 - 3600}, 1, base));
    EXPECT_TRUE(isWithinHours(Date{base.secondsSince1970 - 3599}, 1, base));

    const Platform::Dictionary dict = {{"a", 1}, {"b", Platform::Value()}, {"c", ""}};
    const auto pruned = prunedDictionary(dict);
    // Entry b goes because its value is null; a and c stay.
    EXPECT_EQ(pruned.size(), 2u);
    EXPECT_FALSE(pruned.count("b"));
}
