// A set of tags made ready for a pass over many records: common tags and other names alike.

#include "Client/Games/VDTagMask.hpp"
#include "tests/Games/GameListSupport.hpp"
#include "tests/Games/GameTestSupport.hpp"

#include <gtest/gtest.h>

using namespace OrvelleTest;

TEST(TagMask, MatchesCommonAndOtherTags)
{
    GameEnvironment env;
    const auto plain = makeGame("Plain", {"all"});
    const auto hidden = makeGame("Hidden", {"all", "hidden"});
    const auto custom = makeGame("Custom", {"all", "custom07"});
    const struct {
        const char *name;
        std::vector<std::string> tags;
        bool plain, hidden, custom;
    } cases[] = {
        {"nothing", {}, false, false, false},
        {"a common tag", {"hidden"}, false, true, false},
        {"another name", {"custom07"}, false, false, true},
        {"both kinds", {"hidden", "custom07"}, false, true, true},
        {"a tag every record holds", {"all"}, true, true, true},
        {"a name nobody holds", {"custom08", "cloud"}, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const VDTagMask mask(c.tags);
        EXPECT_EQ(mask.matchesAny(*plain), c.plain);
        EXPECT_EQ(mask.matchesAny(*hidden), c.hidden);
        EXPECT_EQ(mask.matchesAny(*custom), c.custom);
    }

    // A tag added later counts at the next test.
    plain->addTag("custom07");
    EXPECT_TRUE(VDTagMask({"custom07"}).matchesAny(*plain));
}

// Names get bits as records first hold them, until the bits run out: a mask made before a name
// had one, names past the last bit and a tag taken away all answer as the records hold them.
TEST(TagMask, NamesGivenBitsLaterOrNeverAnswerAlike)
{
    GameEnvironment env;
    const VDTagMask early({"mask-made-first"});
    std::vector<std::shared_ptr<VDGame>> games;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "name-" + std::to_string(i);
        games.push_back(makeGame(("Game " + std::to_string(i)).c_str(), {"all", name.c_str()}));
    }
    const auto holder = makeGame("Holder", {"all", "mask-made-first", "name-39"});
    EXPECT_TRUE(early.matchesAny(*holder));
    EXPECT_FALSE(early.matchesAny(*games[0]));
    EXPECT_EQ(VDGame::namedTagBit("name-39"), 0u) << "more names than bits";
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const std::string name = "name-" + std::to_string(i);
        const VDTagMask mask({name});
        EXPECT_TRUE(games[std::size_t(i)]->isTaggedWith(name));
        EXPECT_TRUE(mask.matchesAny(*games[std::size_t(i)]));
        EXPECT_FALSE(mask.matchesAny(*games[std::size_t((i + 1) % 40)]));
        EXPECT_EQ(mask.matchesAny(*holder), i == 39);
    }
    games[0]->removeTag("name-0");
    EXPECT_FALSE(games[0]->isTaggedWith("name-0"));
    EXPECT_FALSE(VDTagMask({"name-0"}).matchesAny(*games[0]));
}

TEST(GameListController, CustomCategoryKeepsItsExclusions)
{
    GameEnvironment env;
    setDefault("ShowHiddenGames", false);
    GameList list;
    const auto shown = makeGame("Shown", {"all", "custom03"});
    const auto hidden = makeGame("Hidden", {"all", "custom03", "hidden"});
    list.controller.addGameToContent(shown);
    list.controller.addGameToContent(hidden);
    list.controller.addGameToContent(makeGame("Elsewhere", {"all"}));
    list.controller.setCurrentTag("custom03");
    list.controller.rebuildFilterAndRearrangeObjects();
    EXPECT_EQ(list.controller.arrangedObjects(), std::vector<std::shared_ptr<VDGame>>{shown});
}
