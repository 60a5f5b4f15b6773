/*
 * Drives the preferences pane in a real window and checks what its controls do to stored settings,
 * the install folder, the helper, the clean-up sheet and the help popovers. The fixture gives the
 * pane callbacks that note each call in fixture fields and return prepared answers, so a test acts
 * through the pane and then reads those fields. Alerts go to a scripted presenter and may arrive
 * on a later main-loop turn, so tests run the loop before reading them. Settings go through the
 * process-wide defaults, which is why several tests end by removing the keys they set. Two tests
 * need no pane and run without the fixture.
 */
#include "Client/App/VDRegisteredDefaults.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Client/Shell/VDCriticalWork.hpp"
#include "Client/Shell/VDHelpController.hpp"
#include "Client/Shell/VDHelpTexts.hpp"
#include "Client/Shell/VDPreferencesController.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/AppFont.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/ScriptedAlertPresenter.hpp"
#include "Platform/UI/TextMetrics.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tests/WindowDriver/WidgetActions.hpp"
#include "tests/WindowDriver/WidgetSnapshot.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

namespace fs = std::filesystem;
using OrvelleTest::click;
using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

class PreferencesPaneTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // Popovers close when another test's window takes the focus.
        OrvelleTest::startPointerTestDisplay();
        // Has to run before the pane is built, since the pane shows these values from the start.
        // The tests count on them, for example on bandwidth row 3 being selected.
        VDRegisteredDefaults::initPreferences();
        alerts_ = std::make_shared<Platform::ScriptedAlertPresenter>();
        VDSetAlertPresenter(alerts_);

        // Reads the flag at each call, so a test can switch critical work on halfway through an
        // operation.
        services_.criticalActivityInProgress = [this] { return critical_; };
        services_.installFolder = [this] { return std::optional<std::string>(installFolder_); };
        // Answers with the folder now in use, which the pane then shows in its field.
        services_.moveInstallFolder = [this](const std::string &target) {
            moves_.push_back(target);
            installFolder_ = target;
            return std::optional<std::string>(target);
        };
        services_.resetInstallFolder = [this] {
            ++resets_;
            installFolder_ = "/opt/Applications/Orvelle";
            return std::optional<std::string>(installFolder_);
        };
        services_.cleanUpDiskImages = [this](int row) {
            cleanUpRows_.push_back(row);
            // Row 1 reports 2,500,000 bytes removed and any other row none, so a test can reach
            // both outcomes by its choice of row.
            return std::uint64_t(row == 1 ? 2500000 : 0);
        };
        services_.startHelper = [this] { helperCommands_.push_back("start"); };
        services_.stopHelper = [this] { helperCommands_.push_back("stop"); };
        services_.openSupportPage = [this] { ++supportPages_; };
        // Looks the window up when called, because it does not exist yet at this point.
        services_.sheetParent = [this] { return window_.get(); };
        // Answers before returning, unlike a real dialog. The order matters: the opening is noted
        // first, then duringChoice_ runs as if something happened while the chooser was open, and
        // only then does the pane get the answer.
        services_.chooseFolder = [this](const std::string &start,
                                        std::function<void(bool, std::optional<std::string>)> chosen) {
            ++chooserOpenings_;
            chooserStarts_.push_back(start);
            if (duringChoice_)
                duringChoice_();
            chosen(nextAccepted_, nextChoice_);
        };
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(900, 560);
        // The callbacks must all be set by now, as the pane is given them here.
        pane_ = std::make_unique<VDPreferencesController>(services_);
        window_->set_child(pane_->rootWidget());
        window_->present();
        // Snapshots and popovers need a window that is mapped and has a size, and GTK gets there
        // only as the main loop runs.
        ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_mapped() && window_->get_width() > 0; }));
    }
    void TearDown() override
    {
        // The help controller is shared and outlives the test, so its popovers are closed while
        // the buttons they belong to still exist. The pane's widget then leaves the window before
        // either is destroyed, and the loop runs once more before the scripted presenter is taken
        // away.
        VDHelpController::sharedController().closeAllPopovers();
        window_->unset_child();
        pane_.reset();
        window_.reset();
        runMainLoopFor(0.05);
        VDSetAlertPresenter(nullptr);
    }

    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        for (const auto &record : alerts_->presented())
            titles.push_back(record.request.title);
        return titles;
    }

    // Alerts come up on a later main-loop turn.
    bool waitForAlerts(std::size_t count) const
    {
        // True once at least this many have come up. Where an extra alert would be an error, the
        // caller also checks the exact number.
        return runMainLoopUntil([&] { return alerts_->presented().size() >= count; });
    }

    void picture(Gtk::Widget &widget, const std::string &name)
    {
        // Gives pending layout and drawing time to finish before the snapshot.
        runMainLoopFor(0.3);
        EXPECT_TRUE(OrvelleTest::saveWidgetSnapshot(widget, fs::path(ORVELLE_TEST_OUTPUT) / name)) << name;
    }

    static Platform::UserDefaults &defaults() { return Platform::UserDefaults::standardUserDefaults(); }

    std::shared_ptr<Platform::ScriptedAlertPresenter> alerts_;
    VDPreferencesServices services_;
    std::unique_ptr<Gtk::Window> window_;
    std::unique_ptr<VDPreferencesController> pane_;
    bool critical_ = false;
    std::string installFolder_ = "/opt/Applications/Orvelle";
    std::vector<std::string> moves_;
    int resets_ = 0;
    std::vector<int> cleanUpRows_;
    std::vector<std::string> helperCommands_;
    int supportPages_ = 0;
    int chooserOpenings_ = 0;
    // Empty together with nextAccepted_ true means the chooser was accepted without a folder. That
    // is an error to the pane, whereas nextAccepted_ false is a plain cancel.
    std::optional<std::string> nextChoice_;
    bool nextAccepted_ = true;
    std::vector<std::string> chooserStarts_;
    // Runs between the chooser's opening and its answer; may be left empty.
    std::function<void()> duringChoice_;
};

} // namespace

TEST_F(PreferencesPaneTest, EverySectionShowsAndItsControlsChangeRealSettings)
{
    EXPECT_EQ(pane_->installFolderField().get_text(), "/opt/Applications/Orvelle");
    for (const auto &name : VDPreferencesController::sectionNames()) {
        // Sections are pages of a stack, so each must be made the visible one before its picture
        // is taken.
        pane_->sections().set_visible_child(name);
        picture(*window_, "preferences-" + name + ".png");
    }

    auto *batteries = pane_->checkFor("BatterySlowsDownloads");
    ASSERT_NE(batteries, nullptr);
    EXPECT_FALSE(batteries->get_active());
    // Setting the check from code fires the same toggle handler as a click, and the setting is
    // written before the call returns.
    batteries->set_active(true);
    EXPECT_TRUE(defaults().boolForKey("BatterySlowsDownloads"));
    EXPECT_TRUE(pane_->checkFor("AutoSendFeedbackReport")->get_active());

    EXPECT_EQ(pane_->bandwidth().get_selected(), 3u);
    // Rows count from 0 but the first row is stored as 1, so the selected index is not the stored
    // value.
    pane_->bandwidth().set_selected(0);
    EXPECT_EQ(defaults().integerForKey("BandwidthAllocation"), 1);

    pane_->cornerButtons()[3].set_active(true);
    EXPECT_EQ(pane_->sharedPreferences().helperScreenCorner(), 3);
    // Read back from the shared domain itself, to show that the corner was really stored there and
    // not just kept in the pane's object.
    const auto shared = defaults().persistentDomainForName(OVLSharedDefaultsDomain);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->at(VDSharedPreferences::screenCornerKey).integerValue(), 3);
    // The corner buttons act as one group: choosing the last leaves the first off.
    EXPECT_FALSE(pane_->cornerButtons()[0].get_active());

    // News off greys the corner out.
    pane_->checkFor("helperNews")->set_active(false);
    EXPECT_FALSE(pane_->cornerButtons()[1].get_sensitive());
    // Later tests in this process expect the registered values again.
    defaults().removeObjectForKey("BatterySlowsDownloads");
    defaults().removeObjectForKey("BandwidthAllocation");
}

TEST_F(PreferencesPaneTest, InstallFolderMovesAreRefusedDuringCriticalWork)
{
    critical_ = true;
    pane_->onInstallFolderBrowse();
    pane_->onInstallFolderReset();
    // Both requests are refused before any service is called: no chooser opens, no reset runs, and
    // each raises its own alert.
    EXPECT_EQ(chooserOpenings_, 0);
    EXPECT_EQ(resets_, 0);
    ASSERT_TRUE(waitForAlerts(2));
    EXPECT_EQ(alertTitles(), (std::vector<std::string>(2, "A critical operation is in progress.")));
    EXPECT_EQ(alerts_->presented()[0].request.style, Platform::AlertStyle::Critical);

    // Work that begins while the chooser is open refuses the choice too.
    critical_ = false;
    nextChoice_ = "/media/disk/Games";
    // The check made before the chooser opens sees false and lets it through. The flag turns true
    // before the answer arrives, so only a second check, made on the answer, can stop the move.
    duringChoice_ = [this] { critical_ = true; };
    pane_->onInstallFolderBrowse();
    EXPECT_EQ(chooserOpenings_, 1);
    EXPECT_TRUE(moves_.empty());
    EXPECT_TRUE(waitForAlerts(3));
}

TEST_F(PreferencesPaneTest, BrowseAppendsTheFolderNameAndRefusesPrivateFolders)
{
    nextChoice_ = "/media/disk/Games";
    pane_->onInstallFolderBrowse();
    // The pane adds the folder name to the choice: "/media/disk/Games" becomes
    // "/media/disk/Games/Orvelle".
    EXPECT_EQ(moves_, std::vector<std::string>{"/media/disk/Games/Orvelle"});
    EXPECT_EQ(pane_->installFolderField().get_text(), "/media/disk/Games/Orvelle");

    // A folder inside the user's own data folder is refused.
    nextChoice_ = (Platform::StandardFolders::dataHome() / "Games").string();
    pane_->onInstallFolderBrowse();
    // So is the present install folder itself, which by now is "/media/disk/Games/Orvelle". Both
    // refusals carry the same title, as compared below.
    nextChoice_ = installFolder_;
    pane_->onInstallFolderBrowse();
    // Accepted but with no folder, which has a message of its own.
    nextChoice_.reset();
    pane_->onInstallFolderBrowse();
    // Still only the first move: none of the three refused choices reached the service.
    EXPECT_EQ(moves_.size(), 1u);
    ASSERT_TRUE(waitForAlerts(3));
    const auto titles = alertTitles();
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], titles[1]);
    EXPECT_EQ(titles[2], "No folder was selected.");

    pane_->onInstallFolderReset();
    EXPECT_EQ(resets_, 1);
    EXPECT_EQ(pane_->installFolderField().get_text(), "/opt/Applications/Orvelle");
}

TEST_F(PreferencesPaneTest, ChooserStartsWhereTheFolderIsAndCancelIsNoError)
{
    const fs::path place = OrvelleTest::makeTemporaryFolder("install-place");
    // Changed after the pane was built, so the chooser can start in the right place only if the
    // pane asks the service again. It starts in the parent, as the folder name is added to
    // whatever is chosen.
    installFolder_ = (place / "Orvelle").string();
    nextAccepted_ = false;
    nextChoice_.reset();
    pane_->onInstallFolderBrowse();
    ASSERT_EQ(chooserStarts_.size(), 1u);
    EXPECT_EQ(fs::path(chooserStarts_[0]), place);
    // Gives a wrongly raised alert time to come up; checking at once would miss it.
    runMainLoopFor(0.1);
    EXPECT_TRUE(alertTitles().empty()) << "Cancel shows nothing";
    EXPECT_TRUE(moves_.empty());
}

TEST_F(PreferencesPaneTest, SettingsChangedElsewhereShowWithoutActing)
{
    ASSERT_TRUE(pane_->checkFor("SidebarAnimations")->get_active());
    // Written straight to the defaults, past the pane's controls, as another part of the program
    // would do.
    defaults().setBool(false, "SidebarAnimations");
    defaults().setBool(true, "BetaParticipation");
    defaults().setInteger(1, "BandwidthAllocation");
    defaults().setBool(false, "OVLHelper");
    EXPECT_TRUE(runMainLoopUntil([&] {
        return !pane_->checkFor("SidebarAnimations")->get_active() &&
               pane_->checkFor("BetaParticipation")->get_active() && pane_->bandwidth().get_selected() == 0 &&
               !pane_->checkFor("OVLHelper")->get_active();
    }));
    // The helper's alert comes half a second after its check is toggled, so the wait must be
    // longer than that to prove that none is coming.
    runMainLoopFor(0.7);
    // Only the user's own clicks start or stop the helper and ask about beta builds.
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_TRUE(helperCommands_.empty());
    // Following the change must not write the old value back.
    EXPECT_FALSE(defaults().boolForKey("SidebarAnimations"));
    for (const char *key : {"SidebarAnimations", "BetaParticipation", "BandwidthAllocation", "OVLHelper"})
        defaults().removeObjectForKey(key);
}

TEST_F(PreferencesPaneTest, ColoursFollowLightAndDark)
{
    auto *page = pane_->sections().get_visible_child();
    ASSERT_NE(page, nullptr);
    Gtk::Widget *box = page;
    // Goes down through first children only, so the box is found only while it and its ancestors
    // each come first in their parent.
    while (box && !box->has_css_class("ovl-preferences-box"))
        box = box->get_first_child();
    ASSERT_NE(box, nullptr);
    // Asks GTK for the text colour after all style sheets have been applied. The style context
    // calls are deprecated, hence the guards around them.
    auto colour = [box] {
        GdkRGBA rgba;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_get_color(gtk_widget_get_style_context(box->gobj()), &rgba);
        G_GNUC_END_IGNORE_DEPRECATIONS
        return rgba;
    };
    // Colour parts run from 0 to 1, so a red below 0.2 stands for dark text and above 0.8 for
    // light. The new style arrives as the loop runs, so the colour is polled.
    Platform::Appearance::shared().setExplicitDark(false);
    EXPECT_TRUE(runMainLoopUntil([&] { return colour().red < 0.2; })) << "dark text on the light box";
    Platform::Appearance::shared().setExplicitDark(true);
    EXPECT_TRUE(runMainLoopUntil([&] { return colour().red > 0.8; })) << "light text on the dark box";
    picture(*window_, "preferences-dark.png");
    // Drops the forced choice, which is shared by the whole process.
    Platform::Appearance::shared().setExplicitDark(std::nullopt);
}

TEST(PreferencesServices, BrowseRefusalAsksTheMainWindowsRuleWithDownloads)
{
    const auto services = VDWiredPreferencesServices();
    // With no answer set, nothing counts as critical.
    EXPECT_FALSE(services.criticalActivityInProgress());
    std::vector<bool> asked;
    VDSetCriticalWorkAnswer([&](bool includeDownloads) {
        asked.push_back(includeDownloads);
        return true;
    });
    EXPECT_TRUE(services.criticalActivityInProgress());
    // The answer refers to this test's local vector, so it must be removed before the test
    // returns.
    VDSetCriticalWorkAnswer(nullptr);
    // Exactly one question was noted, and it asked for downloads to be included.
    EXPECT_EQ(asked, std::vector<bool>{true});
}

TEST_F(PreferencesPaneTest, CleanUpSheetRemovesWhatItsRowSaysAndReports)
{
    pane_->onCleanUpDownloads();
    ASSERT_NE(pane_->cleanUpSheet(), nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return pane_->cleanUpSheet()->get_mapped(); }));
    // The parent comes from the sheetParent service, so the sheet belongs to the preferences
    // window.
    EXPECT_EQ(pane_->cleanUpSheet()->get_transient_for(), window_.get());
    picture(*pane_->cleanUpSheet(), "cleanup-sheet.png");

    click(pane_->cleanUpSheet()->okButton()); // row 0, nothing found
    // The pane lets go of the sheet on a later turn of the loop. Waiting for that makes sure that
    // the next request opens a new one.
    ASSERT_TRUE(runMainLoopUntil([&] { return pane_->cleanUpSheet() == nullptr; }));
    pane_->onCleanUpDownloads();
    pane_->cleanUpSheet()->allRow().set_active(true);
    click(pane_->cleanUpSheet()->okButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return pane_->cleanUpSheet() == nullptr; }));
    pane_->onCleanUpDownloads();
    click(pane_->cleanUpSheet()->cancelButton());

    // Two confirmed sheets give two rows, in order; the cancelled third adds neither a row nor an
    // alert.
    EXPECT_EQ(cleanUpRows_, (std::vector<int>{0, 1}));
    ASSERT_TRUE(waitForAlerts(2));
    const auto titles = alertTitles();
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "No Orvelle DMG files were removed from this computer’s system disk.");
    EXPECT_EQ(titles[1], "Clean up complete.");
    // The size is counted in decimal units, 2,500,000 bytes giving 2.5 MB, with a no-break space
    // between number and unit.
    EXPECT_EQ(alerts_->presented()[1].request.message,
              "2.5\u00a0MB of Orvelle DMG files were found and removed from this computer’s system disk.");
}

TEST_F(PreferencesPaneTest, HelperAndBetaChecksActAndInform)
{
    pane_->checkFor("OVLHelper")->set_active(false);
    // The helper is told to stop within the toggle itself; only the alert about it waits.
    EXPECT_EQ(helperCommands_, std::vector<std::string>{"stop"});
    EXPECT_FALSE(defaults().boolForKey("OVLHelper"));
    EXPECT_TRUE(alertTitles().empty()) << "the alert comes half a second later";
    ASSERT_TRUE(runMainLoopUntil([&] { return !alertTitles().empty(); }));
    EXPECT_EQ(alertTitles().back(), "Orvelle Helper is shutting down.");
    pane_->checkFor("OVLHelper")->set_active(true);
    EXPECT_EQ(helperCommands_.back(), "start");
    ASSERT_TRUE(waitForAlerts(2));
    EXPECT_EQ(alertTitles().back(), "Orvelle Helper is starting up.");

    pane_->checkFor("BetaParticipation")->set_active(true);
    EXPECT_TRUE(defaults().boolForKey("BetaParticipation"));
    ASSERT_TRUE(waitForAlerts(3));
    ASSERT_EQ(alertTitles().back(), "Beta participation enabled.");
    // This answer must not open the support page. The count of 1 at the end also covers a late
    // opening, since only the second answer may add to it.
    alerts_->answer(alerts_->presented().back().id, {1000, false});
    EXPECT_EQ(supportPages_, 0);
    pane_->checkFor("BetaParticipation")->set_active(false);
    ASSERT_TRUE(waitForAlerts(4));
    EXPECT_EQ(alertTitles().back(), "Beta participation disabled.");
    alerts_->answer(alerts_->presented().back().id, {1001, false});
    // Lets the answer's effect arrive before the count is read.
    runMainLoopFor(0.05);
    EXPECT_EQ(supportPages_, 1);
    defaults().removeObjectForKey("OVLHelper");
    defaults().removeObjectForKey("BetaParticipation");
}

TEST_F(PreferencesPaneTest, OneHelpPopoverAtATimeClosedByItsButtonAndByScrolling)
{
    auto &help = VDHelpController::sharedController();
    // The help buttons used here are in this section, which has to be showing for a popover to
    // appear beside them.
    pane_->sections().set_visible_child("Downloads");
    runMainLoopFor(0.2);
    auto *bandwidthHelp = pane_->helpButtonFor(2);
    auto *folderHelp = pane_->helpButtonFor(3);
    ASSERT_TRUE(bandwidthHelp && folderHelp);

    // Pressing the toggle opens the popover and counts it at once, but it is mapped only after the
    // loop has run.
    bandwidthHelp->set_active(true);
    ASSERT_EQ(help.openPopoverCount(), 1u);
    ASSERT_TRUE(runMainLoopUntil([&] { return help.openPopover() && help.openPopover()->get_mapped(); }));
    picture(*window_, "help-popover-in-preferences.png");
    picture(*help.openPopover(), "help-popover.png");

    // Opening a second popover closes the first and also releases its button, so a pressed button
    // goes with an open popover.
    folderHelp->set_active(true);
    EXPECT_EQ(help.openPopoverCount(), 1u);
    EXPECT_FALSE(bandwidthHelp->get_active()) << "the first popover's button pops out";
    EXPECT_TRUE(folderHelp->get_active());

    folderHelp->set_active(false);
    EXPECT_EQ(help.openPopoverCount(), 0u);

    folderHelp->set_active(true);
    ASSERT_EQ(help.openPopoverCount(), 1u);
    auto *scroller = dynamic_cast<Gtk::ScrolledWindow *>(pane_->sections().get_visible_child());
    ASSERT_NE(scroller, nullptr);
    // Sends the signal a scroll would send. This works even when the section fits its window and
    // there is nothing to scroll.
    g_signal_emit_by_name(scroller->get_vadjustment()->gobj(), "value-changed");
    EXPECT_EQ(help.openPopoverCount(), 0u);
    EXPECT_FALSE(folderHelp->get_active());

    // A pressed-out button shows nothing.
    help.showHelpForButton(*folderHelp, "text", Gtk::PositionType::RIGHT);
    EXPECT_EQ(help.openPopoverCount(), 0u);
}

TEST_F(PreferencesPaneTest, HelpAskedForInABackgroundWindowBringsItForward)
{
    Gtk::Window other;
    other.set_default_size(200, 100);
    other.present();
    // Both conditions matter: the test means something only if the preferences window has really
    // lost the focus.
    ASSERT_TRUE(runMainLoopUntil([&] { return other.is_active() && !window_->is_active(); }));
    pane_->sections().set_visible_child("Downloads");
    runMainLoopFor(0.1);
    // No click is involved, so if the window becomes active it is the help controller that brought
    // it forward.
    pane_->helpButtonFor(2)->set_active(true);
    EXPECT_TRUE(runMainLoopUntil([&] { return window_->is_active(); }));
    VDHelpController::sharedController().closeAllPopovers();
    other.set_visible(false);
}

TEST(HelpController, PopoverHeightFollowsTheMeasuredText)
{
    // There is no fixture here to start GTK, and measuring text needs it. The second call sets up
    // gtkmm's own wrappers, which its application class would otherwise do.
    gtk_init();
    Gtk::init_gtkmm_internals();
    VDLoadHelpTexts();
    const auto font = Platform::AppFont::fontOfSize(13).value_or(Pango::FontDescription("Sans 13"));
    for (std::size_t index : {0u, 17u}) {
        const auto &text = VDHelpTexts()[index];
        // Measures separately from the controller, at its text width less 4, so the expected
        // height does not rest on the function under test.
        const double measured =
            Platform::TextMetrics::heightForWidth(text, font, VDHelpController::textWidth - 4);
        // The height is rounded up so that no last line is cut, then 24 is added: a measured 47.2
        // gives 48 + 24 = 72.
        EXPECT_EQ(VDHelpController::viewHeightForText(text), static_cast<int>(std::ceil(measured)) + 24);
    }
    // Each height includes the fixed 24. Twice the short one holds it twice, so taking one away
    // leaves a plain comparison: the long text itself must be more than twice as tall as the
    // short.
    EXPECT_GT(VDHelpController::viewHeightForText(VDHelpTexts()[17]),
              2 * VDHelpController::viewHeightForText(VDHelpTexts()[0]) - 24);
}
