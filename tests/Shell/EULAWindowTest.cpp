/*
 * Drives the licence window in both its roles: the agreement that has to be accepted before the
 * client goes on, and the read-only documents that can be opened and closed freely. The fixture
 * replaces the alert presenter with a scripted one, clears the stored acceptance and counts the
 * closed notifications. A test then leaves the window in one particular way and compares the
 * callbacks, the stored key and that count. Presenter, defaults, resource path and notification
 * center are shared by the whole process, so SetUp must run before a window is built, and TearDown
 * removes the observer and resets the presenter and the path.
 */
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Shell/VDEULAWindowController.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/ScriptedAlertPresenter.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WidgetActions.hpp"
#include "tests/WindowDriver/WidgetSnapshot.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/init.h>

namespace fs = std::filesystem;
using OrvelleTest::click;
using OrvelleTest::runMainLoopUntil;

namespace {

class EULAWindowTest : public testing::Test {
  protected:
    void SetUp() override
    {
        gtk_init();
        // Normally Gtk::Application prepares the gtkmm wrappers. None is created here, so it is
        // done by hand before the first window.
        Gtk::init_gtkmm_internals();
        // Points at the client's own resources, so the tests see the real document texts.
        Platform::ResourceFolder::setPath(fs::path(ORVELLE_TEST_FIXTURES) / "../../Client/Resources");
        presenter_ = std::make_shared<Platform::ScriptedAlertPresenter>();
        VDSetAlertPresenter(presenter_);
        // An acceptance stored by an earlier test would otherwise still count.
        defaults().removeObjectForKey(VDAcceptedEULAKey);
        token_ = Platform::NotificationCenter::defaultCenter().addObserver(
            VDEULAClosedNotification, [this](const Platform::Notification &) { ++closedPosts_; });
    }
    void TearDown() override
    {
        // The observer captures this, so it must not outlive the fixture.
        Platform::NotificationCenter::defaultCenter().removeObserver(token_);
        VDSetAlertPresenter(nullptr);
        Platform::ResourceFolder::setPath({});
    }

    static Platform::UserDefaults &defaults() { return Platform::UserDefaults::standardUserDefaults(); }

    // Shows the window and waits until it is drawn.
    static void show(Gtk::Window &window)
    {
        window.present();
        // A window has no useful size until it is mapped and laid out. A failed assertion returns
        // from this helper alone; the calling test runs on.
        ASSERT_TRUE(runMainLoopUntil([&] { return window.get_mapped() && window.get_width() > 0; }));
        OrvelleTest::runMainLoopFor(0.2);
    }

    // What the Escape key does, through the window's own key controller.
    static void pressEscape(Gtk::Window &window)
    {
        // The returned list is a new reference, and so is each item taken from it; both are
        // released below.
        GListModel *controllers = gtk_widget_observe_controllers(GTK_WIDGET(window.gobj()));
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto *controller = static_cast<GObject *>(g_list_model_get_item(controllers, i));
            if (GTK_IS_EVENT_CONTROLLER_KEY(controller)) {
                gboolean handled = FALSE;
                // Emits the signal directly, which needs no keyboard focus or real input event.
                // Each key controller on the window gets it, whether or not an earlier one handled
                // it.
                g_signal_emit_by_name(controller, "key-pressed", GDK_KEY_Escape, 0u, GdkModifierType(0),
                                      &handled);
            }
            g_object_unref(controller);
        }
        g_object_unref(controllers);
    }

    std::shared_ptr<Platform::ScriptedAlertPresenter> presenter_;
    Platform::NotificationCenter::Token token_{};
    int closedPosts_ = 0;
};

} // namespace

TEST_F(EULAWindowTest, AgreementNeedsTheTickAndIsRememberedOnceAccepted)
{
    int accepted = 0, quits = 0;
    VDEULAWindowController window([&] { ++accepted; }, [&] { ++quits; });
    show(window);
    // During the launch the window offers no close button; the way out is to agree or to quit.
    EXPECT_FALSE(window.get_deletable());
    EXPECT_FALSE(window.textView().get_editable());
    EXPECT_NE(window.textView().get_buffer()->get_text().raw().find("END USER LICENSE AGREEMENT"),
              std::string::npos);
    EXPECT_TRUE(window.controls().get_visible());
    EXPECT_TRUE(
        OrvelleTest::saveWidgetSnapshot(window, fs::path(ORVELLE_TEST_OUTPUT) / "agreement-launch.png"));

    // OK without the tick: a sheet on the window, nothing stored, the window stays.
    window.onButtonOK();
    // The alert is awaited on the main loop. It stays in the presented list, so the next one
    // brings the size to 2.
    ASSERT_TRUE(runMainLoopUntil([&] { return presenter_->presented().size() == 1; }));
    EXPECT_EQ(presenter_->presented()[0].request.title, "Please select the “I Agree…” checkbox below.");
    // The parent ties the alert to this window instead of leaving it free-standing.
    EXPECT_EQ(presenter_->presented()[0].request.parent, &window);
    EXPECT_TRUE(window.get_visible());
    EXPECT_TRUE(defaults().objectForKey(VDAcceptedEULAKey).isNull());

    // Ticked then unticked again is still no agreement.
    window.agreeCheckBox().set_active(true);
    window.agreeCheckBox().set_active(false);
    click(window.okButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return presenter_->presented().size() == 2; }));
    EXPECT_EQ(accepted, 0);

    window.agreeCheckBox().set_active(true);
    click(window.okButton());
    // Checked without running the main loop: accepting calls back, stores and posts within the
    // click itself.
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(closedPosts_, 1);
    EXPECT_EQ(defaults().stringForKey(VDAcceptedEULAKey), "1");
    EXPECT_FALSE(window.get_visible());

    // The next launch passes at once.
    int next = 0;
    // With the acceptance stored, the chain goes straight on and creates no window. The closed
    // notification is posted all the same, which takes the count from 1 to 2, so listeners need
    // not know whether the window was shown.
    VDEULAWindowController::runForChain([&] { ++next; });
    EXPECT_EQ(next, 1);
    EXPECT_EQ(VDEULAWindowController::chainWindow(), nullptr);
    EXPECT_EQ(closedPosts_, 2);
}

TEST_F(EULAWindowTest, QuitCloseAndEscapeAllQuitWithoutStoringOrPosting)
{
    enum class Way { QuitButton, WindowClose, Escape };
    for (Way way : {Way::QuitButton, Way::WindowClose, Way::Escape}) {
        int accepted = 0, quits = 0;
        VDEULAWindowController window([&] { ++accepted; }, [&] { ++quits; });
        show(window);
        // The box is ticked before leaving, which proves that the tick alone, without OK, is not
        // an agreement.
        window.agreeCheckBox().set_active(true);
        switch (way) {
        case Way::QuitButton:
            click(window.quitButton());
            break;
        case Way::WindowClose:
            // close() asks the window to close from code, which works although no close button is
            // offered.
            window.close();
            break;
        case Way::Escape:
            pressEscape(window);
            break;
        }
        OrvelleTest::runMainLoopFor(0.05);
        // Exactly one: a route that passes through both the quit handler and the close handler
        // must not quit twice.
        EXPECT_EQ(quits, 1) << int(way);
        EXPECT_EQ(accepted, 0) << int(way);
        // The count is not reset between rounds, so zero here also covers the ways already tried.
        EXPECT_EQ(closedPosts_, 0) << int(way);
        EXPECT_TRUE(defaults().objectForKey(VDAcceptedEULAKey).isNull()) << int(way);
        // A later click changes nothing.
        click(window.okButton());
        EXPECT_EQ(accepted, 0);
    }
}

TEST_F(EULAWindowTest, MenuWindowsAreReadOnlyCloseNormallyAndPostOnClose)
{
    for (auto document : {VDEULAWindowController::Document::Agreement, VDEULAWindowController::Document::ThirdParty}) {
        // Owned by the test and deleted at the end of the round, so closing must hide the window
        // without destroying the object.
        auto *window = new VDEULAWindowController(document);
        show(*window);
        EXPECT_TRUE(window->readOnly());
        EXPECT_TRUE(window->get_deletable());
        EXPECT_FALSE(window->controls().get_visible());
        EXPECT_FALSE(window->textView().get_editable());
        EXPECT_EQ(window->get_title().raw(), VDEULAWindowController::documentTitle(document));
        if (document == VDEULAWindowController::Document::ThirdParty) {
            // A library name from the third-party text shows that the right document was loaded,
            // not the agreement.
            EXPECT_NE(window->textView().get_buffer()->get_text().raw().find("libcurl"), std::string::npos);
            EXPECT_TRUE(OrvelleTest::saveWidgetSnapshot(*window, fs::path(ORVELLE_TEST_OUTPUT) /
                                                                     "agreement-third-party.png"));
        } else {
            EXPECT_TRUE(OrvelleTest::saveWidgetSnapshot(*window, fs::path(ORVELLE_TEST_OUTPUT) /
                                                                     "agreement-read-only.png"));
        }
        // Posts add up over both documents, so the difference is what counts.
        const int before = closedPosts_;
        pressEscape(*window);
        OrvelleTest::runMainLoopFor(0.05);
        EXPECT_EQ(closedPosts_, before + 1);
        delete window;
    }
}
