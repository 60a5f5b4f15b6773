#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Inspector/VDGameInspectorWindowController.hpp"
#include "tests/Games/GameTestSupport.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <gtest/gtest.h>
#include <gtkmm/init.h>

namespace OrvelleTest {
namespace {

class InspectorWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Pointer and key events go through the X server: a display of its own keeps other
        // test processes' windows out of their way.
        startPointerTestDisplay();
        std::filesystem::create_directories(ORVELLE_TEST_OUTPUT);
        alpha->addTag("custom01");
        list.addGamesToContent({alpha, beta});
        list.rearrangeObjects();
        list.setSelectedObject(alpha);
        made = std::make_unique<VDGameInspectorWindowController>(list, env.bookmarks);
    }
    void TearDown() override { made.reset(); }

    Gtk::Entry &field(const std::string &key)
    {
        auto *entry = made->fieldForKey(key);
        EXPECT_NE(entry, nullptr) << key;
        return *entry;
    }
    // Clears the field and types into it as a person would, ending with Return.
    void typeInto(WindowDriver &driver, const std::string &key, const std::string &text)
    {
        // Focus scrolls the field into view, as a person would scroll to it.
        field(key).grab_focus();
        runMainLoopFor(0.3);
        ASSERT_TRUE(driver.click(field(key)));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return gtk_widget_get_focus_child(GTK_WIDGET(field(key).gobj())) != nullptr; }));
        field(key).set_text("");
        ASSERT_TRUE(driver.type(text, true));
        runMainLoopFor(0.3);
    }

    GameEnvironment env;
    std::shared_ptr<VDGame> alpha = VDGame::createAsLocal("/Applications/Alpha.app", "Alpha", "Action");
    std::shared_ptr<VDGame> beta = VDGame::createAsLocal("/Applications/Beta.app", "Beta", "Puzzle");
    VDGameArrayController list;
    // Made once the toolkit is up.
    std::unique_ptr<VDGameInspectorWindowController> made;
};

TEST_F(InspectorWindowTest, FollowsTheSelectionAndEditsOnlyWhileEnabled)
{
    VDGameInspectorWindowController &inspector = *made;
    inspector.showWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return inspector.window().get_mapped(); }));
    runMainLoopFor(0.5);
    EXPECT_EQ(field("title").get_text(), "Alpha");
    EXPECT_EQ(field("isPreOrder").get_text(), "0");
    EXPECT_EQ(field("allocatedSizeOnDisk").get_text(), "");
    EXPECT_NE(field("categoryTags").get_text().find("\"custom01\""), std::string::npos);
    EXPECT_EQ(inspector.fieldForKey("progressText"), nullptr);
    for (const auto &key : {"title", "categoryTags", "isPreOrder", "appBookmark"})
        EXPECT_FALSE(field(key).get_editable()) << key;

    WindowDriver driver(inspector.window());
    ASSERT_TRUE(driver.click(inspector.enabledCheckbox()));
    ASSERT_TRUE(runMainLoopUntil([&] { return inspector.enabledCheckbox().get_active(); }));
    for (const auto &key : {"title", "categoryTags", "isPreOrder", "appBookmark"})
        EXPECT_TRUE(field(key).get_editable()) << key;
    // A size is shown, never stored back; a date neither.
    EXPECT_FALSE(field("allocatedSizeOnDisk").get_editable());
    EXPECT_FALSE(field("lastPlayed").get_editable());

    // A JSON array is no tag dictionary: refused, the tags stay, the field is marked.
    const auto tagsBefore = alpha->categoryTags();
    typeInto(driver, "categoryTags", "[\"cloud\"]");
    EXPECT_EQ(alpha->categoryTags(), tagsBefore);
    EXPECT_TRUE(field("categoryTags").has_css_class("error"));
    ASSERT_TRUE(driver.savePNG(std::string(ORVELLE_TEST_OUTPUT) + "/inspector.png"));

    // A JSON object replaces them.
    typeInto(driver, "categoryTags", "{\"custom02\": 1}");
    EXPECT_FALSE(field("categoryTags").has_css_class("error"));
    EXPECT_TRUE(alpha->categoryTags().count("custom02"));
    EXPECT_FALSE(alpha->categoryTags().count("custom01"));

    // Only "1" means yes.
    typeInto(driver, "isPreOrder", "yes");
    EXPECT_FALSE(alpha->isPreOrder());
    typeInto(driver, "isPreOrder", "1");
    EXPECT_TRUE(alpha->isPreOrder());

    // Plain text, stored when the field loses focus.
    field("categoryName").grab_focus();
    runMainLoopFor(0.3);
    ASSERT_TRUE(driver.click(field("categoryName")));
    field("categoryName").set_text("");
    ASSERT_TRUE(driver.type("Arcade"));
    field("title").grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return alpha->categoryName() == "Arcade"; }));

    // The selection moves; the record's own changes show.
    list.setSelectedObject(beta);
    EXPECT_EQ(field("title").get_text(), "Beta");
    beta->setVersionString("4.2");
    ASSERT_TRUE(runMainLoopUntil([&] { return field("versionString").get_text() == "4.2"; }));
    list.setSelectedObjects({});
    EXPECT_EQ(field("title").get_text(), "");
    EXPECT_FALSE(field("title").get_editable());
}

} // namespace
} // namespace OrvelleTest
