/*
 * Builds a preferences pane from a sidebar and a stack of sections, and keeps its controls and the
 * stored settings in step both ways. A user's change goes from a control's handler to the user
 * defaults or, for the helper's news and corner settings, to the shared preferences. A change made
 * elsewhere comes back through updateFromModel, which raises updatingFromModel_ so that those same
 * handlers write nothing and show no alert. Work beyond the pane, such as moving the install
 * folder or starting the helper, goes through optional callbacks in services_, which are tested
 * before they are called.
 */
#include "Client/Shell/VDPreferencesController.hpp"

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/LibraryViews/Controls/VDStyleSheet.hpp"
#include "Client/Shell/VDHelpController.hpp"
#include "Client/Shell/VDHelpTexts.hpp"
#include "Client/Shell/VDPreferencesRules.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/Appearance.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stringlist.h>

namespace {

std::string text(const char *english)
{
    return Platform::localizedString(english);
}

Platform::UserDefaults &defaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

// The pages' box over the pane's dark background; the box follows light and dark.
constexpr const char *kPreferencesStyle = R"CSS(
    .ovl-preferences scrolledwindow.ovl-preferences-page { background: #202d3b; }
    .ovl-preferences .ovl-preferences-box { background: #ececec; color: #1e1e1e; border-radius: 6px; }
    .ovl-preferences.ovl-dark .ovl-preferences-box { background: #314052; color: #e8e8e8; }
)CSS";

// The chooser opens where the install folder lives now; without one, in ~/Applications.
std::string chooserStartFolder(const std::optional<std::string> &installFolder)
{
    // The error_code overloads make a missing or unreadable place a reason to fall back, where the
    // plain ones would throw.
    std::error_code error;
    if (installFolder) {
        // The parent is used, so for an install folder A/B/Games the chooser opens in A/B.
        const auto place = std::filesystem::path(*installFolder).parent_path();
        if (std::filesystem::is_directory(place, error))
            return place.string();
    }
    const auto applications = Platform::StandardFolders::home() / "Applications";
    // An existing folder is no error here, and success clears what is_directory may have left in
    // error. Only a folder that cannot be made sends the chooser to the home folder.
    std::filesystem::create_directories(applications, error);
    return error ? Platform::StandardFolders::home().string() : applications.string();
}

} // namespace

// These are the untranslated keys of the stack's pages, so they must match the names the build
// methods pass to addSection. The first one is the page scrollToTop returns to.
const std::vector<std::string> &VDPreferencesController::sectionNames()
{
    static const std::vector<std::string> names{"General", "Downloads", "Notifications", "Helper", "Privacy"};
    return names;
}

// The order matters: texts are loaded before a control can ask for them, the sections fill the
// maps of controls, and only then are the observers connected, so updateFromModel does not run on
// a half-built pane.
VDPreferencesController::VDPreferencesController(VDPreferencesServices services)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), services_(std::move(services)),
      shared_(std::make_unique<VDSharedPreferences>())
{
    if (VDAlertACriticalOperationIsInProgress.empty())
        VDLoadAlertStrings();
    VDLoadHelpTexts();
    add_css_class("ovl-preferences");
    sidebar_.set_stack(stack_);
    sidebar_.set_size_request(180, -1);
    stack_.set_hexpand(true);
    stack_.set_vexpand(true);
    stack_.set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    append(sidebar_);
    append(stack_);
    buildGeneral();
    buildDownloads();
    buildNotifications();
    buildHelper();
    buildPrivacy();
    // A popover must not float over a page that moved or changed.
    stack_.property_visible_child().signal_changed().connect(
        [] { VDHelpController::sharedController().closeAllPopovers(); });

    VDAddStyleSheetOnce(kPreferencesStyle);
    // Called once by hand, since the signal connected next reports only later changes of
    // appearance.
    updateColors();
    appearanceConnection_ =
        Platform::Appearance::shared().signalChanged().connect([this] { updateColors(); });
    // Settings changed elsewhere (the menus, the helper, another window) show here too. The
    // change may be posted on any thread.
    auto &centre = Platform::NotificationCenter::defaultCenter();
    defaultsObserver_ = Platform::ScopedObserver(
        centre,
        centre.addObserver(Platform::UserDefaults::didChangeNotification,
                           [weak = std::weak_ptr<bool>(alive_), this](const Platform::Notification &) {
                               // The flag is tested inside the queued block, on the main thread,
                               // because the pane can be destroyed between the notification and
                               // the block's turn.
                               Platform::MainQueue::async([weak, this] {
                                   if (auto alive = weak.lock(); alive && *alive)
                                       updateFromModel();
                               });
                           }));
    // The changed key is ignored: a change to one shared setting refreshes the whole pane.
    shared_->setChangeHandler([this](const std::string &) { updateFromModel(); });
}

// The flag goes down first, so refreshes already queued do nothing. Open popovers are closed
// because they belong to help buttons that are about to go.
VDPreferencesController::~VDPreferencesController()
{
    *alive_ = false;
    defaultsObserver_.reset();
    appearanceConnection_.disconnect();
    VDHelpController::sharedController().closeAllPopovers();
}

void VDPreferencesController::updateColors()
{
    // Only the inner box's colours hang on this class; the page background behind it is the same
    // in both appearances.
    if (Platform::Appearance::shared().isDark())
        add_css_class("ovl-dark");
    else
        remove_css_class("ovl-dark");
}

void VDPreferencesController::updateFromModel()
{
    // The controls' own handlers would write the values back and show their alerts.
    updatingFromModel_ = true;
    // "helperNews" sits in the same map as the other checks, but its value lives in the shared
    // preferences and must be read from there.
    for (const auto &[key, check] : checks_)
        check->set_active(key == "helperNews" ? shared_->helperNews() : defaults().boolForKey(key));
    for (const auto &[key, choice] : choices_) {
        const auto current = defaults().integerForKey(key);
        const auto &values = choice.second;
        // A stored number that is not among the choices leaves the selection as it was: a row
        // height of 70 matches none of 60, 65, 75 and 85.
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] == current)
                choice.first->set_selected(static_cast<guint>(i));
    }
    const auto corner = shared_->helperScreenCorner();
    // The sign is tested before the cast to an unsigned index, and a corner out of range changes
    // nothing. Activating one button releases the others in its group.
    if (corner >= 0 && corner < static_cast<std::int64_t>(corners_.size()))
        corners_[static_cast<std::size_t>(corner)].set_active(true);
    showInstallFolder(services_.installFolder ? services_.installFolder() : std::nullopt);
    // GTK runs the handlers inside the setters above, so by now they have all seen the flag
    // raised.
    updatingFromModel_ = false;
}

void VDPreferencesController::scrollToTop()
{
    // Sections out of sight are reset too, so none of them opens halfway down later.
    for (auto *scroller : scrollers_)
        scroller->get_vadjustment()->set_value(0);
    stack_.set_visible_child(sectionNames().front());
}

// Returns the box that the section's rows are appended to; the scroller around it is kept for
// scrollToTop. The name stays untranslated as the page's key, and only the heading and the sidebar
// title are translated, so lookups by name work in every language.
Gtk::Box &VDPreferencesController::addSection(const std::string &name)
{
    auto *scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // A popover points at its button, and scrolling would move the button away from under it.
    scroller->get_vadjustment()->signal_value_changed().connect(
        [] { VDHelpController::sharedController().closeAllPopovers(); });
    // A GTK box lays out from the top down, as VDFlippedView did for the pane.
    auto *page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    page->set_margin(24);
    page->add_css_class("ovl-preferences-box");
    scroller->add_css_class("ovl-preferences-page");
    auto *heading = Gtk::make_managed<Gtk::Label>(text(name.c_str()));
    heading->add_css_class("title-2");
    heading->set_xalign(0);
    page->append(*heading);
    scroller->set_child(*page);
    stack_.add(*scroller, name, text(name.c_str()));
    scrollers_.push_back(scroller);
    return *page;
}

Gtk::Box &VDPreferencesController::addRow(Gtk::Box &section, Gtk::Widget &control, int helpTag)
{
    auto *row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // The control takes the spare width, which pushes the help button to the row's far end, while
    // the start alignment keeps the control itself at its natural size.
    control.set_hexpand(true);
    control.set_halign(Gtk::Align::START);
    row->append(control);
    // A negative tag means a row without help.
    if (helpTag >= 0) {
        auto *help = Gtk::make_managed<Gtk::ToggleButton>();
        help->set_icon_name("help-about-symbolic");
        help->add_css_class("circular");
        help->add_css_class("flat");
        help->set_valign(Gtk::Align::CENTER);
        help->set_tooltip_text(text("Help"));
        help->signal_toggled().connect([this, help, helpTag] { onHelpButton(*help, helpTag); });
        // Tags must be unique over all sections, or a later button would replace an earlier one in
        // this map.
        helpButtons_[helpTag] = help;
        row->append(*help);
    }
    section.append(*row);
    return *row;
}

// Binds a check box to a boolean in the user defaults. The stored value is set before the handler
// is connected, so building the pane writes nothing back.
Gtk::CheckButton &VDPreferencesController::addCheck(Gtk::Box &section, const std::string &key,
                                              const std::string &title, int helpTag)
{
    auto *check = Gtk::make_managed<Gtk::CheckButton>(title);
    check->set_active(defaults().boolForKey(key));
    // GTK calls handlers in the order they were connected, so one that a caller adds to the
    // returned button finds the new value already stored.
    check->signal_toggled().connect([this, check, key] {
        if (!updatingFromModel_)
            defaults().setBool(check->get_active(), key);
    });
    checks_[key] = check;
    addRow(section, *check, helpTag);
    return *check;
}

// Binds a drop-down to an integer in the user defaults. The list works with positions and the
// defaults with values: picking "Medium" for the table density selects position 2 and stores 75.
Gtk::DropDown &VDPreferencesController::addChoice(Gtk::Box &section, const std::string &key,
                                            const std::string &title,
                                            const std::vector<std::pair<std::string, int>> &choices,
                                            int helpTag)
{
    auto *line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto *label = Gtk::make_managed<Gtk::Label>(title);
    std::vector<Glib::ustring> names;
    for (const auto &choice : choices)
        names.push_back(choice.first);
    auto *dropDown = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(names));
    const auto current = defaults().integerForKey(key);
    // Without a match the drop-down stays on its first entry, and nothing is stored until the user
    // picks one.
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].second == current)
            dropDown->set_selected(static_cast<guint>(i));
    // The handler keeps its own copy of choices, since the argument is gone once the pane is
    // built. The range test also turns away GTK's "nothing selected" position, which is a very
    // large number.
    dropDown->property_selected().signal_changed().connect([this, dropDown, choices, key] {
        const auto selected = dropDown->get_selected();
        if (!updatingFromModel_ && selected < choices.size())
            defaults().setInteger(choices[selected].second, key);
    });
    std::vector<int> values;
    for (const auto &choice : choices)
        values.push_back(choice.second);
    // Kept in the order of the names, so that updateFromModel can turn a stored value back into a
    // position.
    choices_[key] = {dropDown, std::move(values)};
    line->append(*label);
    line->append(*dropDown);
    addRow(section, *line, helpTag);
    return *dropDown;
}

void VDPreferencesController::buildGeneral()
{
    auto &section = addSection("General");
    // The number in each pair is the value stored; the last argument is the help tag, which
    // follows no order on the page.
    addChoice(section, "DefaultCategory", text("Start with:"), {{text("Store"), 0}, {text("My Games"), 1}},
              0);
    addCheck(section, "SidebarAnimations", text("Animate the Sidebar between categories"), 1);
    addChoice(section, "MyGamesRowHeight", text("My Games table density:"),
              {{text("Compact"), 60}, {text("Small"), 65}, {text("Medium"), 75}, {text("Large"), 85}}, 8);
    addCheck(section, "SearchHiddenGames", text("Include hidden games in search results"), 10);
    addChoice(section, "ReviewPromptTime", text("Ask for a review after playing for:"),
              {{text("1 hour"), 1}, {text("2 hours"), 2}, {text("5 hours"), 5}, {text("10 hours"), 10}}, 16);
}

void VDPreferencesController::buildDownloads()
{
    auto &section = addSection("Downloads");
    bandwidth_ =
        &addChoice(section, "BandwidthAllocation", text("Download bandwidth:"),
                   {{text("Low"), 1}, {text("Medium"), 2}, {text("High"), 3}, {text("Maximum"), 4}}, 2);

    auto *folder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto *label = Gtk::make_managed<Gtk::Label>(text("Install folder:"));
    // The path can be changed only through the two buttons, whose handlers check for critical work
    // first.
    installFolderField_.set_editable(false);
    installFolderField_.set_can_focus(false);
    installFolderField_.set_width_chars(36);
    auto *browse = Gtk::make_managed<Gtk::Button>(text("Browse…"));
    auto *reset = Gtk::make_managed<Gtk::Button>(text("Reset"));
    browse->signal_clicked().connect(sigc::mem_fun(*this, &VDPreferencesController::onInstallFolderBrowse));
    reset->signal_clicked().connect(sigc::mem_fun(*this, &VDPreferencesController::onInstallFolderReset));
    folder->append(*label);
    folder->append(installFolderField_);
    folder->append(*browse);
    folder->append(*reset);
    addRow(section, *folder, 3);
    showInstallFolder(services_.installFolder ? services_.installFolder() : std::nullopt);

    addCheck(section, "DockDownloadProgress", text("Show download progress on the launcher icon"), 5);
    addCheck(section, "BatterySlowsDownloads", text("Slower downloads on battery power"), 6);
    auto *cleanUp = Gtk::make_managed<Gtk::Button>(text("Clean Up Downloads…"));
    cleanUp->signal_clicked().connect(sigc::mem_fun(*this, &VDPreferencesController::onCleanUpDownloads));
    addRow(section, *cleanUp, 7);
}

void VDPreferencesController::buildNotifications()
{
    auto &section = addSection("Notifications");
    addCheck(section, "AppNotifyDownloadReady", text("A game or demo is ready to play"), 9);
    addCheck(section, "AppNotifyPreOrderReady", text("A pre-order can be downloaded"), -1);
    addCheck(section, "AppNotifyDemoOnSale", text("The full game of a demo is on sale"), -1);
    addCheck(section, "AppNotifyGameUpdateReady", text("A game update is available"), -1);
    addCheck(section, "AppNotifyWishlistOnSale", text("A wishlist game is on sale"), -1);
}

void VDPreferencesController::buildHelper()
{
    auto &section = addSection("Helper");
    // addCheck already stores the setting; the handler below adds the starting and stopping.
    auto &helper = addCheck(section, "OVLHelper", text("Keep Orvelle Helper running"), 11);
    helper.signal_toggled().connect([this, &helper] {
        if (updatingFromModel_)
            return;
        const bool on = helper.get_active();
        if (on && services_.startHelper)
            services_.startHelper();
        if (!on && services_.stopHelper)
            services_.stopHelper();
        // The delayed block captures only the new state and not the pane, so it can still run
        // after the pane is gone.
        Platform::MainQueue::after(0.5, [on] {
            Extensions::showWithTitle(
                on ? VDAlertOrvelleHelperIsStartingUp : VDAlertOrvelleHelperIsShuttingDown,
                on ? VDAlertItMayBeAFewMomentsBeforeThe : VDAlertItMayBeAFewMomentsBeforeThe2,
                Extensions::VDAlertStyleInformational);
        });
    });

    // Built by hand because addCheck would tie it to the user defaults, while this value belongs
    // to the shared preferences. Adding it to checks_ still lets updateFromModel refresh it.
    auto *news = Gtk::make_managed<Gtk::CheckButton>(text("Show News Notifications"));
    news->set_active(shared_->helperNews());
    news->signal_toggled().connect([this, news] {
        if (!updatingFromModel_)
            shared_->setValue(Platform::Value(news->get_active()), "helperNews");
    });
    checks_["helperNews"] = news;
    addRow(section, *news, 12);

    auto *cornerBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto *cornerLabel = Gtk::make_managed<Gtk::Label>(text("News Notifications appear in the corner:"));
    auto *grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(4);
    grid->set_column_spacing(4);
    static const char *const arrows[] = {"↖", "↗", "↙", "↘"};
    static const char *const names[] = {"Top left", "Top right", "Bottom left", "Bottom right"};
    for (int corner = 0; corner < 4; ++corner) {
        auto &button = corners_[static_cast<std::size_t>(corner)];
        button.set_label(arrows[corner]);
        button.set_tooltip_text(text(names[corner]));
        button.set_size_request(36, 28);
        // Joining the first button's group comes before set_active, so that one corner at most is
        // on at a time.
        if (corner > 0)
            button.set_group(corners_[0]);
        button.set_active(shared_->helperScreenCorner() == corner);
        button.signal_toggled().connect([this, corner] {
            // Picking a corner toggles two buttons, the old one off and the new one on; the test
            // for active lets only the new one write its number.
            if (!updatingFromModel_ && corners_[static_cast<std::size_t>(corner)].get_active())
                shared_->setValue(Platform::Value(corner), "helperScreenCorner");
        });
        // The corner number is twice the row plus the column: 2, the bottom left, goes to column 0
        // of row 1.
        grid->attach(button, corner % 2, corner / 2);
    }
    // The corner means nothing while news is off.
    auto follow = [this, news] {
        for (auto &button : corners_)
            button.set_sensitive(news->get_active());
    };
    // This one does not look at updatingFromModel_: it stores nothing, and the corners must also
    // follow a change that came from elsewhere. The direct call after it sets the first state.
    news->signal_toggled().connect(follow);
    follow();
    cornerBox->append(*cornerLabel);
    cornerBox->append(*grid);
    addRow(section, *cornerBox, 13);
}

void VDPreferencesController::buildPrivacy()
{
    auto &section = addSection("Privacy");
    addCheck(section, "AutoSendFeedbackReport", text("Send crash reports automatically"), 14);
    auto &beta = addCheck(section, "BetaParticipation", text("Take part in beta releases"), 15);
    beta.signal_toggled().connect([this, &beta] {
        if (updatingFromModel_)
            return;
        // The setting is already stored when the alert appears. The answer decides only whether
        // the support page opens, not whether beta participation stays as chosen.
        Extensions::showWithTitle(
            beta.get_active() ? VDAlertBetaParticipationEnabled : VDAlertBetaParticipationDisabled,
            VDAlertIfYouExperienceProblemsWithABetaBuild, Platform::localizedString("OK", "VDAlerts"),
            Platform::localizedString("OrvelleNet", "VDAlerts"), "", nullptr,
            Extensions::VDAlertStyleInformational, [this](std::int64_t answer) {
                if (answer == 1001 && services_.openSupportPage)
                    services_.openSupportPage();
            });
    });
}

// Returns true after telling the user, so a caller has only to return. Without the callback, no
// work counts as critical.
bool VDPreferencesController::refuseDuringCriticalWork()
{
    if (!services_.criticalActivityInProgress || !services_.criticalActivityInProgress())
        return false;
    Extensions::showWithTitle(VDAlertACriticalOperationIsInProgress, VDAlertPleaseWaitForItToCompleteAndThen,
                              Extensions::VDAlertStyleCritical);
    return true;
}

// Without a path the field keeps its text, so a missing answer does not blank the folder shown
// before.
void VDPreferencesController::showInstallFolder(const std::optional<std::string> &path)
{
    if (path)
        installFolderField_.set_text(*path);
}

// Refuses during critical work, lets the user choose, checks the choice, refuses again if work has
// begun, and only then moves the folder. The later steps run in the chooser's callback, after this
// method may have returned.
void VDPreferencesController::onInstallFolderBrowse()
{
    if (refuseDuringCriticalWork() || !services_.chooseFolder)
        return;
    services_.chooseFolder(
        chooserStartFolder(services_.installFolder ? services_.installFolder() : std::nullopt),
        [this](bool accepted, std::optional<std::string> chosen) {
            // Cancel is the user's answer, not a failure.
            if (!accepted)
                return;
            // The chooser was accepted but gave no folder, which the user is told about, unlike a
            // cancel.
            if (!chosen) {
                Extensions::showWithTitle(VDAlertNoFolderWasSelected, "",
                                          Extensions::VDAlertStyleInformational);
                return;
            }
            // Asked for again and not carried over from before the chooser opened, since the
            // folder may have changed while it was up.
            const auto current = services_.installFolder ? services_.installFolder() : std::nullopt;
            std::optional<std::filesystem::path> currentPath;
            if (current)
                currentPath = *current;
            if (VDPreferencesRules::refusesFolder(*chosen, currentPath, VDPreferencesRules::privateHomes())) {
                Extensions::showWithTitle(
                    text("The Orvelle folder cannot be moved there."),
                    text("Choose a folder other than the current one and outside the program's own "
                         "data, settings and cache folders."),
                    Extensions::VDAlertStyleInformational);
                return;
            }
            // The choice is made after a wait: the work may have begun since.
            if (refuseDuringCriticalWork())
                return;
            // The move gets the target worked out from the choice and the current folder, which
            // need not be the chosen folder itself. The field then shows what the move returns,
            // not what was asked for.
            const auto target = VDPreferencesRules::installFolderTarget(*chosen, currentPath);
            if (services_.moveInstallFolder)
                showInstallFolder(services_.moveInstallFolder(target.string()));
        });
}

void VDPreferencesController::onInstallFolderReset()
{
    // Moving the folder while an installation writes into it would lose the game.
    if (refuseDuringCriticalWork() || !services_.resetInstallFolder)
        return;
    // One call both resets the folder and gives the path to show.
    showInstallFolder(services_.resetInstallFolder());
}

void VDPreferencesController::onCleanUpDownloads()
{
    Gtk::Window *parent = services_.sheetParent ? services_.sheetParent() : nullptr;
    // Without a parent from the services, the window holding the pane is used; the cast gives null
    // when the pane is in no window.
    if (!parent)
        parent = dynamic_cast<Gtk::Window *>(get_root());
    cleanUpSheet_ = std::make_unique<VDCleanUpSheet>(parent, [this](int answer, int row) {
        // The sheet is inside its own handler: it goes on a later turn, whatever happens
        // to the pane meanwhile.
        Glib::signal_idle().connect_once([sheet = cleanUpSheet_.release()] { delete sheet; });
        // By now cleanUpSheet_ is empty and the idle callback owns the old sheet, so opening
        // another one cannot delete the sheet whose handler is still running.
        cleanUpAnswered(answer, row);
    });
    cleanUpSheet_->present();
}

void VDPreferencesController::cleanUpAnswered(int answer, int row)
{
    // Any answer but 1000 ends here, with no clean-up and no message.
    if (answer != 1000 || !services_.cleanUpDiskImages)
        return;
    const auto reply = VDPreferencesRules::cleanUpAnswer(services_.cleanUpDiskImages(row));
    Extensions::showWithTitle(reply.title, reply.message, Extensions::VDAlertStyleInformational);
}

// Runs when the button goes down and when it comes up, since the toggled signal fires for both;
// the button is passed on without its state being read here.
void VDPreferencesController::onHelpButton(Gtk::ToggleButton &button, int tag)
{
    // A tag with no help text, or an index past the end of the loaded texts, does nothing.
    const auto index = VDPreferencesRules::helpTextIndexForTag(tag);
    if (!index || *index >= VDHelpTexts().size())
        return;
    VDHelpController::sharedController().showHelpForButton(button, VDHelpTexts()[*index],
                                                           Gtk::PositionType::RIGHT);
}

// Gives null for a key that has no check box. "helperNews" is found here too, though it is stored
// apart from the others.
Gtk::CheckButton *VDPreferencesController::checkFor(const std::string &key) const
{
    auto found = checks_.find(key);
    return found == checks_.end() ? nullptr : found->second;
}

// Gives null for a tag no row was built with, such as 4.
Gtk::ToggleButton *VDPreferencesController::helpButtonFor(int tag) const
{
    auto found = helpButtons_.find(tag);
    return found == helpButtons_.end() ? nullptr : found->second;
}
