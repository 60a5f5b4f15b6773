// What a person does with keys and pointer in the real window, and what they see: F1 shows the
// help page with its sidebar row, the progress panel's click shows the downloads, Check for
// Updates answers in a small window, Ctrl+F and "/" reach a readable search field that keeps
// its width once signed in, the gear menu's enabled and disabled items differ on screen, and
// "+" names a new category by typing.

#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/MainWindow/VDGlobalProgressController.hpp"
#include "Client/MainWindow/VDMainMenu.hpp"
#include "Client/Shell/VDUpdateCheckWindow.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/HeldDemoDownload.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"
#include "tests/WindowDriver/WidgetSnapshot.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <algorithm>
#include <array>
#include <gdkmm/texture.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <map>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

using Pixel = std::array<int, 3>;

// The pixels of a PNG written by the test.
std::vector<Pixel> pixelsOf(const std::string &path)
{
    auto texture = Gdk::Texture::create_from_filename(path);
    const int width = texture->get_width(), height = texture->get_height();
    std::vector<guchar> bytes(static_cast<std::size_t>(width) * height * 4);
    texture->download(bytes.data(), static_cast<gsize>(width) * 4);
    std::vector<Pixel> pixels;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        // Cairo's byte order on little-endian machines: B, G, R, A.
        pixels.push_back({bytes[i + 2], bytes[i + 1], bytes[i]});
    return pixels;
}

int distance(const Pixel &a, const Pixel &b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

int brightness(const Pixel &p)
{
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
}

// The colour of a widget's text in its picture: the pixel farthest from its background
// (the most common colour).
Pixel inkOf(const std::vector<Pixel> &pixels)
{
    std::map<Pixel, int> counts;
    for (const auto &p : pixels)
        ++counts[p];
    Pixel background{};
    int most = 0;
    for (const auto &[p, n] : counts)
        if (n > most)
            most = n, background = p;
    Pixel ink = background;
    for (const auto &p : pixels)
        if (distance(p, background) > distance(ink, background))
            ink = p;
    return ink;
}

void collect(GtkWidget *widget, const char *cssName, std::vector<GtkWidget *> &found)
{
    for (GtkWidget *child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (g_strcmp0(gtk_widget_get_css_name(child), cssName) == 0)
            found.push_back(child);
        collect(child, cssName, found);
    }
}

class UserRoadWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    static void SetUpTestSuite()
    {
        OrvelleTest::startPointerTestDisplay();
        MainWindowFixture::SetUpTestSuite();
    }

    static bool key(const std::string &combination)
    {
        return OrvelleTest::runWhileLooping({"xdotool", "key", combination}) == 0;
    }

    // The window on the store's home page, with its sidebar; nullptr when it did not come.
    VDUIController *homeShown(OrvelleApplication &app)
    {
        VDUIController *controller = waitForMainWindow(app);
        return controller && waitForPage(*controller, "/") && controller->sidebar() ? controller : nullptr;
    }

    static bool searchFocused(VDUIController &controller)
    {
        auto *focus = controller.mainWindow().get_focus();
        auto &field = controller.layout().searchTextField;
        return focus && (focus == &field || focus->is_ancestor(field));
    }

    static std::string placeholder(VDUIController &controller)
    {
        gchar *text = nullptr;
        g_object_get(G_OBJECT(controller.layout().searchTextField.gobj()), "placeholder-text", &text, nullptr);
        std::string result = text ? text : "";
        g_free(text);
        return result;
    }

};

TEST_F(UserRoadWindowTest, HelpUpdateCheckAndTheSearchFieldFromTheKeyboard)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = homeShown(app);
        ASSERT_NE(controller, nullptr);
        auto *sidebar = controller->sidebar();
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        EXPECT_EQ(placeholder(*controller), "Search Store");
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->mainWindow().is_active(); }, patience));

        // F1: the help page, with its sidebar row chosen.
        ASSERT_TRUE(key("F1"));
        ASSERT_TRUE(waitForPage(*controller, "/support/store/"));
        const auto &help = *sidebar->tree().catChildStoreHelp;
        const auto helpSection = static_cast<std::size_t>(help.parentCategory.lock()->myIndex);
        EXPECT_EQ(sidebar->tree().selectedParentIndex(), std::optional<std::size_t>(helpSection));
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto *row = sidebar->rowWidget(helpSection, static_cast<std::size_t>(help.myIndex));
            return row && row->has_css_class("sb-selected");
        }));
        savePNG(*controller, "road-help-f1.png");

        // The progress panel's click shows the downloads with My Games as the sidebar's section.
        OrvelleTest::HeldDemoDownload download(downloads);
        ASSERT_TRUE(download.start(*controller, driver, "3001",
                                   [&](const std::string &path) { return waitForPage(*controller, path); }));
        ASSERT_TRUE(driver.click(controller->globalProgressController()->view()));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewDownloads; }));
        EXPECT_EQ(sidebar->tree().selectedParentIndex(), std::optional<std::size_t>(1));
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto *row = sidebar->rowWidget(1, std::nullopt);
            return row && row->has_css_class("sb-selected");
        }));
        // The demo is ready: its question about the archive, answered Keep.
        ASSERT_TRUE(download.finishAndKeep(*controller, patience));
        controller->switchMainViewToWebWithURL(std::nullopt);

        // Check for Updates answers in a small window of its own over the main window.
        ASSERT_TRUE(controller->mainMenu()->activate("check-for-updates"));
        ASSERT_TRUE(runMainLoopUntil(
            [] {
                auto *window = VDUpdateCheckWindow::shownWindow();
                return window && window->get_mapped() && window->get_width() > 0;
            },
            patience));
        auto *answer = VDUpdateCheckWindow::shownWindow();
        EXPECT_EQ(answer->get_transient_for(), &controller->mainWindow());
        EXPECT_TRUE(answer->get_modal());
        EXPECT_EQ(answer->get_title(), "Software Update");
        runMainLoopFor(0.3);
        EXPECT_TRUE(OrvelleTest::saveWidgetSnapshot(*answer, outputPath("road-update-check.png")));
        std::vector<GtkWidget *> buttons;
        collect(GTK_WIDGET(answer->gobj()), "button", buttons);
        ASSERT_FALSE(buttons.empty());
        OrvelleTest::WindowDriver answerDriver(*answer);
        ASSERT_TRUE(answerDriver.click(*Glib::wrap(buttons.back())));
        ASSERT_TRUE(runMainLoopUntil([] { return VDUpdateCheckWindow::shownWindow() == nullptr; }));

        // Signed in, the toolbar grows; the field keeps its width, and Ctrl+F types into it.
        ASSERT_TRUE(signIn(*controller, driver));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->mainWindow().is_active(); }, patience));
        ASSERT_TRUE(key("ctrl+f"));
        ASSERT_TRUE(runMainLoopUntil([&] { return searchFocused(*controller); }));
        ASSERT_TRUE(driver.type("Main"));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return controller->layout().searchTextField.get_text() == "Main"; }));
        auto &field = controller->layout().searchTextField;
        // The field as drawn (its frame and padding too, which the size request counts).
        graphene_rect_t drawn;
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(field.gobj()), GTK_WIDGET(field.gobj()), &drawn));
        EXPECT_GE(drawn.size.width, VDMainWindowLayout::searchFieldMinimumWidth);
        runMainLoopFor(0.3);
        savePNG(*controller, "road-search-ctrl-f.png");
        // Readable: light text on the field's dark ground.
        ASSERT_TRUE(OrvelleTest::saveWidgetSnapshot(field, outputPath("road-search-field.png")));
        const auto pixels = pixelsOf(outputPath("road-search-field.png"));
        ASSERT_FALSE(pixels.empty());
        const auto light = std::count_if(pixels.begin(), pixels.end(), [](const Pixel &p) { return brightness(p) > 200; });
        const auto dark = std::count_if(pixels.begin(), pixels.end(), [](const Pixel &p) { return brightness(p) < 90; });
        EXPECT_GT(light, 15) << "typed text";
        EXPECT_GT(dark, static_cast<long>(pixels.size() / 3)) << "field ground";

        // In My Games "/" reaches the field too, and the hint names the library.
        controller->clearSearchTextField();
        controller->switchMainViewToFilteredWithTag(std::string("all"));
        controller->mainWindow().unset_focus();
        ASSERT_FALSE(searchFocused(*controller));
        EXPECT_EQ(placeholder(*controller), "Search My Games");
        ASSERT_TRUE(key("slash"));
        ASSERT_TRUE(runMainLoopUntil([&] { return searchFocused(*controller); }));
        EXPECT_TRUE(field.get_text().empty()) << "the key that focuses is not typed";
    });
    EXPECT_EQ(status, 0);
}

TEST_F(UserRoadWindowTest, GearMenuItemsLookTheirStateAndANewCategoryIsNamedByTyping)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = homeShown(app);
        ASSERT_NE(controller, nullptr);
        auto *sidebar = controller->sidebar();
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        sidebar->activate(1, std::nullopt);
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }));

        // Signed out, the cloud items of the gear menu are disabled, the others enabled.
        auto &gear = controller->gameViewController()->gearPopup();
        ASSERT_TRUE(runMainLoopUntil([&] { return gear.get_mapped() && gear.get_width() > 0; }));
        ASSERT_TRUE(driver.click(gear));
        ASSERT_TRUE(runMainLoopUntil([&] { return gear.get_popover() && gear.get_popover()->get_mapped(); }));
        runMainLoopFor(0.5);
        std::vector<GtkWidget *> items;
        collect(GTK_WIDGET(gear.get_popover()->gobj()), "modelbutton", items);
        GtkWidget *enabled = nullptr, *disabled = nullptr;
        for (GtkWidget *item : items) {
            if (!gtk_widget_get_mapped(item))
                continue;
            if (gtk_widget_is_sensitive(item) && !enabled)
                enabled = item;
            if (!gtk_widget_is_sensitive(item) && !disabled)
                disabled = item;
        }
        ASSERT_NE(enabled, nullptr);
        ASSERT_NE(disabled, nullptr);
        EXPECT_TRUE(OrvelleTest::saveWidgetSnapshot(*gear.get_popover(), outputPath("road-gear-menu.png")));
        ASSERT_TRUE(OrvelleTest::saveWidgetSnapshot(*Glib::wrap(enabled), outputPath("road-gear-enabled.png")));
        ASSERT_TRUE(OrvelleTest::saveWidgetSnapshot(*Glib::wrap(disabled), outputPath("road-gear-disabled.png")));
        const Pixel enabledInk = inkOf(pixelsOf(outputPath("road-gear-enabled.png")));
        const Pixel disabledInk = inkOf(pixelsOf(outputPath("road-gear-disabled.png")));
        EXPECT_GT(distance(enabledInk, disabledInk), 120)
            << "enabled " << enabledInk[0] << "," << enabledInk[1] << "," << enabledInk[2] << " disabled "
            << disabledInk[0] << "," << disabledInk[1] << "," << disabledInk[2];
        gear.popdown();
        ASSERT_TRUE(runMainLoopUntil([&] { return !gear.get_popover()->get_mapped(); }));

        // "+" opens the new category's name; typing and Return name it, and nothing more.
        const auto rowsBefore = sidebar->tree().parents()[1]->children.size();
        ASSERT_TRUE(sidebar->addCustomButton().get_sensitive());
        ASSERT_TRUE(driver.click(sidebar->addCustomButton()));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return sidebar->tree().parents()[1]->children.size() == rowsBefore + 1; }));
        const std::size_t customRow = sidebar->tree().parents()[1]->selectedChildIndex;
        // Typed once the name's field holds the keyboard, as a person sees its cursor first.
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto *row = sidebar->rowWidget(1, customRow);
            auto *focus = controller->mainWindow().get_focus();
            return row && row->renaming() && focus && (focus == &row->editor() || focus->is_ancestor(row->editor()));
        }));
        savePNG(*controller, "road-new-category-editing.png");
        ASSERT_TRUE(driver.type("Racing", true));
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto *row = sidebar->rowWidget(1, customRow);
            return row && !row->renaming() && row->label().get_text() == "Racing";
        }));
        EXPECT_EQ(sidebar->tree().parents()[1]->children[customRow]->name, std::optional<std::string>("Racing"));
        ASSERT_TRUE(key("Return"));
        runMainLoopFor(0.5);
        EXPECT_EQ(sidebar->tree().parents()[1]->children.size(), rowsBefore + 1) << "Return made another";
        savePNG(*controller, "road-new-category-named.png");
    });
    EXPECT_EQ(status, 0);
}

TEST_F(UserRoadWindowTest, AnUnreachableStoreLeavesTheSidebarOnThePageShown)
{
    storeQuietSeconds = 3600; // the click finds the store gone
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = homeShown(app);
        ASSERT_NE(controller, nullptr);
        auto *sidebar = controller->sidebar();
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        auto selected = [&](std::size_t parent, std::size_t row) {
            auto *widget = sidebar->rowWidget(parent, row);
            return widget && widget->has_css_class("sb-selected");
        };
        ASSERT_TRUE(runMainLoopUntil([&] { return selected(0, 1); }));

        // The store goes away; a click on another store row cannot load its page.
        store.stop();
        VDSidebarRow *top = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] {
            top = sidebar->rowWidget(0, 3);
            return top && top->get_mapped() && top->get_width() > 0;
        }));
        ASSERT_TRUE(driver.click(*top));
        // The home page is still what the window shows, and the sidebar says so again.
        ASSERT_TRUE(runMainLoopUntil([&] { return selected(0, 1) && !controller->storeView().isLoading(); },
                                     patience));
        EXPECT_FALSE(selected(0, 3));
        EXPECT_EQ(controller->currentView(), VDMainViewStore);
        savePNG(*controller, "road-store-unreachable.png");
    });
    EXPECT_EQ(status, 0);
}

} // namespace
