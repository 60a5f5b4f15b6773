/*
 * Exercises the steps behind the sheet for adding one's own game, without opening a window. The
 * sheet's state is a plain set of fields: openingFields makes it, fillFromChosenApplication
 * changes it, and handOver passes it to the library with the button's return code. The library is
 * a fake that logs its calls as text, so a test can compare both what was called and in which
 * order. Two link boxes share the fields, and which of them counts depends on whether the sheet
 * was opened for a cloud game.
 */
#include "Client/LibraryViews/Sheets/VDAddLocalFlow.hpp"
#include "tests/Games/GameTestSupport.hpp"
#include "tests/LibraryViews/SheetFakes.hpp"

#include <gtest/gtest.h>

namespace OrvelleTest {
namespace {

class AddLocalFlowTest : public ::testing::Test {
  protected:
    GameEnvironment env;
    RecordingSheetLibrary library;
};

TEST_F(AddLocalFlowTest, EmptySheetOffersTheLinkBoxOnlyWhenSignedInWithACloudGame)
{
    // Being signed in and having a cloud game to link to are both needed; either one alone leaves
    // the box disabled.
    struct Row {
        bool signedIn;
        bool hasCloudGame;
        bool enabled;
    } rows[] = {{false, true, false}, {true, false, false}, {false, false, false}, {true, true, true}};
    for (const auto &row : rows) {
        // A new library for each row, since a cloud game left over from one row would count in the
        // next. The local game added to each shows that it does not enable the box by itself.
        RecordingSheetLibrary lib;
        lib.signedIn = row.signedIn;
        lib.addLocal("Mine");
        if (row.hasCloudGame)
            lib.addCloud("Theirs");
        const auto fields = VDAddLocalFlow::openingFields(lib, nullptr);
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->linkLocalToCloud, (VDSheetCheckBox{true, false, row.enabled}))
            << row.signedIn << row.hasCloudGame;
        // With no cloud game given, the box for the opposite direction stays at its default.
        EXPECT_EQ(fields->linkCloudToLocal, VDSheetCheckBox{});
        EXPECT_TRUE(fields->title.empty() && fields->genre.empty() && fields->path.empty());
    }
}

TEST_F(AddLocalFlowTest, PrefilledSheetOnlyForACloudGame)
{
    auto cloud = library.addCloud("Far Harbor");
    cloud->setCategoryName("Strategy");
    const auto fields = VDAddLocalFlow::openingFields(library, cloud);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->title, "Far Harbor");
    EXPECT_EQ(fields->genre, "Strategy");
    EXPECT_EQ(fields->path, "");
    // The sheet was opened to link this very game, so the box comes already on, and its last
    // value, the enabled flag, is false.
    EXPECT_EQ(fields->linkCloudToLocal, (VDSheetCheckBox{true, true, false}));
    EXPECT_EQ(fields->linkLocalToCloud, VDSheetCheckBox{});

    // A local game has nothing to prefill from, so there are no fields at all rather than empty
    // ones.
    EXPECT_FALSE(VDAddLocalFlow::openingFields(library, library.addLocal("Plain")));
}

TEST_F(AddLocalFlowTest, ChosenApplicationFillsPathAndOnlyAnEmptyTitle)
{
    // The title is the last path component without ".app", and a trailing slash does not make it
    // empty. A title already typed survives while the path is replaced. An empty choice changes
    // neither.
    struct Row {
        std::string title, chosen, wantTitle, wantPath;
    } rows[] = {
        {"", "/home/u/Applications/Quake.app", "Quake", "/home/u/Applications/Quake.app"},
        {"", "/home/u/Applications/Quake.app/", "Quake", "/home/u/Applications/Quake.app/"},
        {"Kept", "/opt/Doom.app", "Kept", "/opt/Doom.app"},
        {"Kept", "", "Kept", "/old"},
    };
    for (const auto &row : rows) {
        VDAddLocalFields fields;
        fields.title = row.title;
        fields.path = "/old";
        VDAddLocalFlow::fillFromChosenApplication(fields, row.chosen);
        EXPECT_EQ(fields.title, row.wantTitle) << row.chosen;
        EXPECT_EQ(fields.path, row.wantPath) << row.chosen;
    }
}

TEST_F(AddLocalFlowTest, HandOverAddsThenLinksAsTheBoxesSay)
{
    // An insert is logged as path|title|genre, and linking comes after it. A cancelled sheet makes
    // no call, and a refused insert stops before any link. When a cloud game is given, the local
    // box is ignored even if on; without one, the cloud box is ignored.
    struct Row {
        const char *name;
        int returnCode;
        bool refuse, cloudGiven, cloudBox, localBox;
        std::vector<std::string> calls;
    } rows[] = {
        {"cancel", 1001, false, false, false, true, {}},
        {"refused", 1000, true, false, false, true, {"insert:/a/Game.app|Game|Puzzle"}},
        {"plain", 1000, false, false, false, false, {"insert:/a/Game.app|Game|Puzzle"}},
        {"link sheet", 1000, false, false, false, true, {"insert:/a/Game.app|Game|Puzzle", "linkSheet:Game"}},
        {"link cloud",
         1000,
         false,
         true,
         true,
         false,
         {"insert:/a/Game.app|Game|Puzzle", "link:Game>Cloudy"}},
        {"cloud box off", 1000, false, true, false, true, {"insert:/a/Game.app|Game|Puzzle"}},
        {"stray cloud box", 1000, false, false, true, false, {"insert:/a/Game.app|Game|Puzzle"}},
    };
    for (const auto &row : rows) {
        RecordingSheetLibrary lib;
        lib.refuseInsert = row.refuse;
        auto cloud = row.cloudGiven ? lib.addCloud("Cloudy") : nullptr;
        VDAddLocalFields fields{"Game", "Puzzle", "/a/Game.app", {}, {}};
        fields.linkCloudToLocal.on = row.cloudBox;
        fields.linkLocalToCloud.on = row.localBox;
        const auto added = VDAddLocalFlow::handOver(lib, row.returnCode, fields, cloud);
        EXPECT_EQ(lib.calls, row.calls) << row.name;
        // The caller gets a game back only if the sheet was confirmed and the library took it;
        // null covers both cancelling and refusal.
        EXPECT_EQ(added != nullptr, row.returnCode == 1000 && !row.refuse) << row.name;
    }
}

} // namespace
} // namespace OrvelleTest
