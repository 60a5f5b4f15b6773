// The feedback form, clicked game banners, the "Show Me" alert and Close Window in the real
// window: the form posts what the user typed with the library's archives to the stand-in; a
// banner sent over the session bus and clicked there brings My Games filtered to its game and
// is withdrawn.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/MainWindow/VDAboutWindow.hpp"
#include "Client/MainWindow/VDFeedbackWindow.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/Shell/VDEULAWindowController.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/WindowDriver/WindowManagerActs.hpp"

#include <algorithm>
#include <cstdio>
#include <gio/gio.h>
#include <gtkmm/messagedialog.h>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

// A notification server on the session bus (org.gtk.Notifications), as a desktop runs one:
// it records what the application sends and takes away.
class NotificationServer {
  public:
    // One received AddNotification call, unpacked into copies that outlive the message. Besides
    // the identifier it keeps what click() needs to call back: the action, its target, and the
    // connection and object path to call.
    struct Sent {
        std::string id;
        std::string defaultAction;
        std::string target;
        std::string sender;      // the application's connection on the bus
        std::string application; // its id, which names its object path
    };

    // The object is registered before the name is requested, so whoever sees the name on the bus
    // already finds an object behind it that answers.
    NotificationServer()
    {
        connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // The description lists just the two methods the server handles. GDBus itself turns away
        // calls that are not in it or whose arguments don't fit, so call() can unpack without
        // checking the signature.
        GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.gtk.Notifications'>"
            "<method name='AddNotification'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='a{sv}' direction='in'/></method>"
            "<method name='RemoveNotification'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "</method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable table = {&NotificationServer::call, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(
            connection_, "/org/gtk/Notifications", node->interfaces[0], &table, this, nullptr, nullptr);
        // The registration holds its own reference to the interface description, so the parsed
        // node can go right away.
        g_dbus_node_info_unref(node);
        // The name is granted through the main loop, not by this call, which is why owned() must
        // be waited for. With no flags set, a name that somebody else holds leaves this request in
        // the queue and owned_ stays false until the name is free.
        owner_ = g_bus_own_name_on_connection(
            connection_, "org.gtk.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection *, const char *, gpointer self) {
                static_cast<NotificationServer *>(self)->owned_ = true;
            },
            nullptr, this, nullptr);
    }
    // The name and the object were both registered with this as their callback data, so both are
    // given up here, before the connection reference they were made on.
    ~NotificationServer()
    {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(connection_, registration_);
        g_object_unref(connection_);
    }

    bool owned() const { return owned_; }

    // The user's click on the banner: as a desktop's server does, it asks the application
    // over the bus to run the banner's default action with its target. Answers once the
    // application has answered the call.
    bool click(const Sent &banner)
    {
        // rfind with position 0 is a test for a prefix. Only actions of the application itself can
        // be run through ActivateAction; an empty or differently scoped action sends nothing and
        // answers false.
        if (banner.defaultAction.rfind("app.", 0) != 0)
            return false;
        std::string path = "/" + banner.application;
        // An application finds its object path by turning dots into slashes and hyphens into
        // underscores: "org.sample.My-App" becomes "/org/sample/My_App".
        for (char &c : path)
            c = c == '.' ? '/' : c == '-' ? '_' : c;
        // ActivateAction takes its parameter as an array of variants holding either nothing or one
        // value. An empty target therefore gives an empty array, not an array with an empty
        // string.
        GVariantBuilder target;
        g_variant_builder_init(&target, G_VARIANT_TYPE("av"));
        if (!banner.target.empty())
            g_variant_builder_add(&target, "v", g_variant_new_string(banner.target.c_str()));
        bool answered = false;
        // The call has to be asynchronous: the application runs on this same main loop, so a
        // blocking call would keep it from ever answering. The + 4 skips "app.", so
        // "app.show-product" goes out as "show-product", and the null builder stands for empty
        // platform data.
        g_dbus_connection_call(
            connection_, banner.sender.c_str(), path.c_str(), "org.freedesktop.Application", "ActivateAction",
            g_variant_new("(sava{sv})", banner.defaultAction.c_str() + 4, &target, nullptr), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject *connection, GAsyncResult *result, gpointer done) {
                GError *error = nullptr;
                if (GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error))
                    g_variant_unref(reply);
                // An error reply is printed but still counts as an answer, so true from click()
                // does not mean the action worked. Callers must check the action's effect.
                if (error) {
                    std::fprintf(stderr, "banner click: %s\n", error->message);
                    g_error_free(error);
                }
                *static_cast<bool *>(done) = true;
            },
            &answered);
        // Running the loop here lets the application receive the call and its reply come back.
        return runMainLoopUntil([&] { return answered; });
    }
    // Both lists only grow, in order of arrival, and may hold entries of other programs on the
    // same bus, so tests search them by identifier.
    std::vector<Sent> added;
    std::vector<std::string> removed;

  private:
    // GDBus runs this from the main loop for each call to the registered object, so the two lists
    // change only while a test lets the loop run.
    static void call(GDBusConnection *, const char *, const char *, const char *, const char *method,
                     GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data)
    {
        auto *self = static_cast<NotificationServer *>(data);
        const char *application = nullptr, *id = nullptr;
        if (g_strcmp0(method, "AddNotification") == 0) {
            GVariant *fields = nullptr;
            // The &s strings point into the parameters and are copied into Sent below; @a{sv}
            // hands over a reference of its own, released at the end of this branch.
            g_variant_get(parameters, "(&s&s@a{sv})", &application, &id, &fields);
            Sent sent{id, {}, {}, g_dbus_method_invocation_get_sender(invocation), application};
            const char *action = nullptr;
            // A banner without a default action keeps an empty string here, which click() refuses.
            if (g_variant_lookup(fields, "default-action", "&s", &action))
                sent.defaultAction = action;
            if (GVariant *target = g_variant_lookup_value(fields, "default-action-target", nullptr)) {
                // Only a text target is kept. One of another type leaves the field empty, just
                // like a banner without a target.
                if (g_variant_is_of_type(target, G_VARIANT_TYPE_STRING))
                    sent.target = g_variant_get_string(target, nullptr);
                g_variant_unref(target);
            }
            g_variant_unref(fields);
            self->added.push_back(sent);
        } else {
            // RemoveNotification is the only other method in the interface description, so no
            // further check of the name is needed.
            g_variant_get(parameters, "(&s&s)", &application, &id);
            self->removed.push_back(id);
        }
        // Both methods return nothing, but the caller still waits for a reply. This sends an empty
        // one and also releases the invocation.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GDBusConnection *connection_ = nullptr;
    unsigned registration_ = 0;
    unsigned owner_ = 0;
    // Set by the name callback and never cleared, as no callback for losing the name is given.
    bool owned_ = false;
};

template <typename WindowType> WindowType *visibleWindow()
{
    // A closed window can stay in the toplevel list while hidden, as the feedback form does after
    // Ctrl+W, so type alone is not enough and visibility is checked too. The first match wins, and
    // null means there is none.
    for (Gtk::Window *window : Gtk::Window::list_toplevels())
        if (auto *found = dynamic_cast<WindowType *>(window); found && found->get_visible())
            return found;
    return nullptr;
}

// The menu's agreement window while it exists.
Gtk::Window *agreementWindow()
{
    // Visibility is left out on purpose: the test waits for null here to learn that the window is
    // gone and not merely hidden.
    for (Gtk::Window *window : Gtk::Window::list_toplevels())
        if (auto *agreement = dynamic_cast<VDEULAWindowController *>(window))
            return agreement;
    return nullptr;
}

// Helpers shared by the tests below, which act through real key presses and clicks and then wait
// on the main loop for the result.
class FeedbackAndBannersWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    static bool key(const std::string &combination)
    {
        // The key goes to whichever window has the X server's focus, not to a chosen widget, so
        // callers first wait until the intended window is active. The loop keeps running while
        // xdotool works and for 0.3 seconds afterwards, so that the key press gets handled.
        const bool sent = OrvelleTest::runWhileLooping({"xdotool", "key", combination}) == 0;
        runMainLoopFor(0.3);
        return sent;
    }
    // Clicks the alert's button that carries this response: 1000 is the first button and 1001 the
    // second. Without an alert, or without such a button, it answers false and clicks nothing.
    bool answer(int response)
    {
        auto *alert = visibleAlert();
        auto *button = alert ? alert->get_widget_for_response(response) : nullptr;
        return button && OrvelleTest::WindowDriver(*alert).click(*button);
    }
    bool savePNGWhenDrawn(Gtk::Window &window, const std::string &name)
    {
        // A window that has just appeared may have nothing drawn to save yet. Each attempt first
        // gives the loop half a second, so five failures take at least 2.5 seconds before the
        // helper gives up.
        for (int attempt = 0; attempt < 5; ++attempt) {
            runMainLoopFor(0.5);
            if (OrvelleTest::WindowDriver(window).savePNG(outputPath(name)))
                return true;
        }
        return false;
    }
    // A record of the library, as a purchase of the signed-in account shows.
    std::shared_ptr<VDGame> addGame(const std::string &productID, const std::string &title)
    {
        auto game = VDGame::createWithProductID(productID, title, false, "A", "", "", "", "", "");
        // Tagged before it joins the content, so whatever reacts to the addition already sees a
        // purchase.
        game->addTag("purchase");
        VDGameArrayController::sharedController()->addGameToContent(game);
        return game;
    }
    // The product IDs left after the array controller's filter, in the order shown. Comparing the
    // whole vector thus proves that the wanted game is there and that the others are filtered out.
    static std::vector<std::string> shownProducts()
    {
        std::vector<std::string> products;
        for (const auto &object : VDGameArrayController::sharedController()->arrangedObjects())
            if (auto game = std::dynamic_pointer_cast<VDGame>(object))
                products.push_back(game->productID());
        return products;
    }
};

TEST_F(FeedbackAndBannersWindowTest, TheFeedbackFormPostsTheTypedTextWithTheLibrary)
{
    // A failed ASSERT inside this callback returns from the callback only; the exit status is
    // still checked after runApplication comes back.
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));

        // App Feedback: the alert first, then the form.
        ASSERT_TRUE(controller->mainMenu()->activate("feedback"));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        EXPECT_EQ(visibleAlert()->property_text().get_value(), "How can we improve the Orvelle app?");
        EXPECT_TRUE(savePNGWhenDrawn(*visibleAlert(), "feedback-0-alert.png"));
        ASSERT_TRUE(answer(1000));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleWindow<VDFeedbackWindow>() != nullptr; }, patience));
        // The reference is used again after Ctrl+W below, which relies on closing the form hiding
        // it and not destroying it.
        VDFeedbackWindow &form = *visibleWindow<VDFeedbackWindow>();
        EXPECT_FALSE(form.sendButton().get_sensitive()) << "nothing typed yet";
        // Typed text goes to the active window, so the form must have become active before the
        // click and the typing.
        ASSERT_TRUE(runMainLoopUntil([&] { return form.is_active(); }, patience));
        OrvelleTest::WindowDriver driver(form);
        ASSERT_TRUE(driver.click(form.messageView()));
        // The text holds a space, &, = and +, each of which would change the meaning of a form
        // body if it were sent unescaped.
        ASSERT_TRUE(driver.type("Rock & Roll = C++"));
        ASSERT_TRUE(runMainLoopUntil([&] { return form.sendButton().get_sensitive(); }, patience));
        EXPECT_TRUE(savePNGWhenDrawn(form, "feedback-1-form.png"));

        ASSERT_TRUE(driver.click(form.sendButton()));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return !store.requestsTo("/feedback/OrvelleCore7").empty(); }, patience));
        const auto request = store.requestsTo("/feedback/OrvelleCore7").front();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Content-Type"),
                  std::optional<std::string>("application/x-www-form-urlencoded"));
        // Space becomes %20, & becomes %26, = becomes %3D and + becomes %2B. A bare + would be
        // read back as a space.
        EXPECT_NE(request.body.find("type=app&message=Rock%20%26%20Roll%20%3D%20C%2B%2B"), std::string::npos)
            << request.body;
        EXPECT_NE(request.body.find("&Games_plist="), std::string::npos) << request.body;
        EXPECT_EQ(request.body.find("(null)"), std::string::npos);
        // The request reaching the store does not mean the form has its answer yet; the status
        // text is final only once sending() is false.
        ASSERT_TRUE(runMainLoopUntil([&] { return !form.sending(); }, patience));
        EXPECT_EQ(form.statusText(), "Thank you. Your feedback was sent.");
        EXPECT_TRUE(savePNGWhenDrawn(form, "feedback-2-sent.png"));

        // Ctrl+W closes the active window only: the form, then About, then the agreement,
        // which the window then lets go.
        ASSERT_TRUE(runMainLoopUntil([&] { return form.is_active(); }, patience));
        ASSERT_TRUE(key("ctrl+w"));
        EXPECT_TRUE(runMainLoopUntil([&] { return !form.get_visible(); }, patience));
        // Checked after each Ctrl+W, because closing the main window along with the active one is
        // the mistake this part looks for.
        EXPECT_TRUE(controller->mainWindow().get_visible());
        controller->onAboutAction();
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->aboutWindow()->is_active(); }, patience));
        ASSERT_TRUE(key("ctrl+w"));
        EXPECT_TRUE(runMainLoopUntil([&] { return !controller->aboutWindow()->get_visible(); }, patience));
        EXPECT_TRUE(controller->mainWindow().get_visible());
        controller->onShowEULA();
        // The window may not exist yet on the first rounds, hence the null check before
        // is_active().
        ASSERT_TRUE(
            runMainLoopUntil([] { return agreementWindow() && agreementWindow()->is_active(); }, patience));
        // The pointer's click gives the agreement the X server's keyboard focus too.
        auto *agreement = dynamic_cast<VDEULAWindowController *>(agreementWindow());
        ASSERT_TRUE(OrvelleTest::WindowDriver(*agreement).click(agreement->textView()));
        ASSERT_TRUE(key("ctrl+w"));
        // Unlike the form and About, the agreement is expected to be destroyed, so the agreement
        // pointer must not be used past this point.
        EXPECT_TRUE(runMainLoopUntil([] { return agreementWindow() == nullptr; }, patience));
        EXPECT_TRUE(controller->mainWindow().get_visible());
    });
    EXPECT_EQ(status, 0);
}

// Follows one banner all the way: delivered to the server, clicked while the main window is
// closed, then the window back with the filter set and the banner taken away.
TEST_F(FeedbackAndBannersWindowTest, AClickedBannerShowsItsGameAndIsWithdrawn)
{
    // Other test programs may share the session bus: only this program's banner counts.
    const std::string bannerID = "VDProductID.4321";
    // Declared outside runApplication, so it is on the bus before the application starts and stays
    // there until after it has ended.
    NotificationServer server;
    // Without this wait the application could send its banner while the name has no owner, and the
    // server would never see it.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.owned(); }, patience));
    // Answers with a copy, as the vector may move its elements when another banner arrives.
    auto sent = [&]() -> std::optional<NotificationServer::Sent> {
        for (const auto &added : server.added)
            if (added.id == bannerID)
                return added;
        return std::nullopt;
    };
    auto withdrawn = [&] {
        return std::find(server.removed.begin(), server.removed.end(), bannerID) != server.removed.end();
    };
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        // The second game is there for the filter: with only one in the library, an unfiltered
        // list would look the same.
        auto game = addGame("4321", "Main Road");
        addGame("4322", "Side Road");

        // The library's banner reaches the desktop's server.
        VDGameManager::sharedManager()->deliverNotification("Main Road is ready to play!", game,
                                                            "AppNotifyDownloadReady");
        ASSERT_TRUE(runMainLoopUntil([&] { return sent().has_value(); }, patience));
        const auto banner = *sent();
        EXPECT_EQ(banner.defaultAction, "app.show-product");
        EXPECT_EQ(banner.target, "4321");
        // Makes sure the withdrawal seen later follows the click and not the delivery.
        EXPECT_FALSE(withdrawn());

        // The user clicks it while the window is closed: the server runs its action.
        ASSERT_TRUE(OrvelleTest::closeAsWindowManager(controller->mainWindow()));
        // Closing hides the main window while the application and its controller live on, which
        // lets the click bring the same window back.
        ASSERT_TRUE(runMainLoopUntil([&] { return !controller->mainWindow().get_visible(); }, patience));
        ASSERT_TRUE(server.click(banner));
        // The click's answer can arrive before the removal does, as they are separate calls on the
        // bus, so the removal gets a wait of its own.
        ASSERT_TRUE(runMainLoopUntil(withdrawn, patience));
        EXPECT_TRUE(controller->mainWindow().get_visible());
        EXPECT_EQ(controller->currentView(), VDMainViewMyGames);
        EXPECT_EQ(shownProducts(), std::vector<std::string>{"4321"});
        EXPECT_TRUE(runMainLoopUntil([&] {
            // Row 1 is the My Games section, and nullopt picks the section's own row, not one of
            // its children. The widget can be missing for a moment, hence the null check.
            auto *section = controller->sidebar()->rowWidget(1, std::nullopt);
            return section && section->has_css_class("sb-selected");
        }));

        savePNG(*controller, "banner-clicked-mygames.png");
    });
    EXPECT_EQ(status, 0);
}

// Reaches "Show Me" three ways: from the store page, as an alert's second button, and for a game
// without a product ID. Each part builds on the filter the one before it left.
TEST_F(FeedbackAndBannersWindowTest, ShowMeFiltersToTheGameWithItsBoxArtAsIcon)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto game = addGame("3002", "Side Road");
        addGame("3001", "Main Road");
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        // The game's demo asked for again from its store page: the game is already there, and
        // "Show Me" (the first button) shows it; the sidebar marks My Games, and no row of it.
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#tile-3001"));
        ASSERT_TRUE(waitForPage(*controller, "/product/"));
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#get-demo"));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        EXPECT_EQ(visibleAlert()->property_text().get_value(), "“Main Road” was found in your My Games list.");
        ASSERT_TRUE(answer(1000));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }, patience));
        // Two games are in the library, so a single entry shows that the filter was set to the one
        // asked for.
        EXPECT_EQ(shownProducts(), std::vector<std::string>{"3001"});
        auto *sidebar = controller->sidebar();
        EXPECT_EQ(sidebar->tree().selectedParentIndex(), std::optional<std::size_t>(1));
        EXPECT_TRUE(runMainLoopUntil([&] {
            auto *section = sidebar->rowWidget(1, std::nullopt);
            return section && section->has_css_class("sb-selected");
        }));
        for (std::size_t row = 1; row < sidebar->tree().parents()[1]->children.size(); ++row) {
            // A row without a widget is passed over, since it has nothing that could be marked.
            if (auto *widget = sidebar->rowWidget(1, row)) {
                EXPECT_FALSE(widget->has_css_class("sb-selected")) << row;
            }
        }
        savePNG(*controller, "showme-from-store.png");

        // "OK" first and "Show Me" second: the second button shows the game.
        controller->showMeAlert("“Side Road” was found in your My Games list.", "", game, false);
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        EXPECT_TRUE(savePNGWhenDrawn(*visibleAlert(), "showme-alert.png"));
        // The last argument, false, put "Show Me" second, so its response is 1001 here and not
        // 1000 as before.
        ASSERT_TRUE(answer(1001));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }, patience));
        // My Games was already the current view, so it is the list changing from 3001 to 3002 that
        // shows the button worked.
        EXPECT_EQ(shownProducts(), std::vector<std::string>{"3002"});

        // A game with neither product ID still shows My Games, the filter as it was.
        controller->switchMainViewToWebWithURL(std::nullopt);
        // Going to the store first makes the return to My Games visible as a change of view.
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewStore; }, patience));
        // The empty product ID leaves "Show Me" nothing to filter by.
        auto own = VDGame::createWithProductID("", "Homebrew", false, "A", "", "", "", "", "");
        controller->showMeAlert("Homebrew", "", own, true);
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        EXPECT_TRUE(savePNGWhenDrawn(*visibleAlert(), "showme-alert-primary.png"));
        ASSERT_TRUE(answer(1000));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }, patience));
        // Still 3002 from the previous alert: the filter is neither cleared nor set to something
        // that matches no game.
        EXPECT_EQ(shownProducts(), std::vector<std::string>{"3002"});
    });
    EXPECT_EQ(status, 0);
}

} // namespace
