/*
 * Shows a legal text in a window that works in two modes, fixed by the constructor used. In launch
 * mode OK and Quit compete to end the window once, guarded by ended_, and run one of two
 * callbacks; in read-only mode the controls are hidden and a close just hides the window and posts
 * a notification. runForChain() ties launch mode to the start-up sequence: it skips the window or
 * keeps it in a static holder until the user decides, then frees it from an idle callback.
 */
#include "Client/Shell/VDEULAWindowController.hpp"

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Shell/VDQuitApplication.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/TransientWindow.hpp"

#include <fstream>
#include <gtkmm/eventcontrollerkey.h>
#include <sstream>

namespace {

std::unique_ptr<VDEULAWindowController> &chainWindowHolder()
{
    // The holder itself is never deleted, so no window is destroyed during static teardown, when
    // GTK may already be gone.
    static auto *window = new std::unique_ptr<VDEULAWindowController>();
    return *window;
}

} // namespace

VDEULAWindowController::VDEULAWindowController(std::function<void()> accepted, std::function<void()> quit)
    : readOnly_(false), accepted_(std::move(accepted)), quit_(std::move(quit))
{
    build(Document::Agreement);
}

VDEULAWindowController::VDEULAWindowController(Document document) : readOnly_(true)
{
    build(document);
}

std::string VDEULAWindowController::documentTitle(Document document)
{
    return Platform::localizedString(document == Document::Agreement ? "End User License Agreement"
                                                                     : "Third-Party Notices");
}

std::string VDEULAWindowController::documentText(Document document)
{
    const auto path =
        Platform::ResourceFolder::path() / (document == Document::Agreement ? "EULA.txt" : "ThirdParty.txt");
    // If the file cannot be opened nothing is copied and the result is an empty string; no error
    // is raised.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Both constructors set readOnly_ in their initialiser lists before calling this, because the
// controls and the close button are decided here from its value.
void VDEULAWindowController::build(Document document)
{
    set_title(documentTitle(document));
    set_default_size(640, 520);
    set_child(layout_);
    layout_.set_margin(16);

    textView_.set_editable(false);
    textView_.set_cursor_visible(false);
    textView_.set_wrap_mode(Gtk::WrapMode::WORD);
    textView_.set_left_margin(8);
    textView_.set_right_margin(8);
    textView_.set_top_margin(8);
    textView_.set_bottom_margin(8);
    textView_.get_buffer()->set_text(documentText(document));
    scroller_.set_child(textView_);
    scroller_.set_vexpand(true);
    scroller_.set_has_frame(true);
    layout_.append(scroller_);

    agreeCheckBox_.set_label(Platform::localizedString("I Agree…"));
    agreeCheckBox_.set_hexpand(true);
    quitButton_.set_label(Platform::localizedString("Quit"));
    okButton_.set_label(Platform::localizedString("OK"));
    okButton_.add_css_class("suggested-action");
    controls_.append(agreeCheckBox_);
    controls_.append(quitButton_);
    controls_.append(okButton_);
    layout_.append(controls_);
    okButton_.signal_clicked().connect(sigc::mem_fun(*this, &VDEULAWindowController::onButtonOK));
    quitButton_.signal_clicked().connect(sigc::mem_fun(*this, &VDEULAWindowController::onButtonQuit));

    // Read-only: the text takes the controls' place and the window closes normally.
    controls_.set_visible(!readOnly_);
    set_deletable(readOnly_);
    // A close only hides: destroyed by GTK, the window would be freed under its owner.
    set_hide_on_close(true);
    // Connected ahead of GTK's default handler; onCloseRequest() returns true on both paths, which
    // stops that handler, so the hiding is done by this class.
    signal_close_request().connect(sigc::mem_fun(*this, &VDEULAWindowController::onCloseRequest), false);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape)
                return false;
            // Going through close() makes Escape end in onCloseRequest(), with the same hiding and
            // notification as the close button.
            if (readOnly_)
                close();
            else
                onButtonQuit();
            return true;
        },
        false);
    add_controller(keys);
}

void VDEULAWindowController::onButtonOK()
{
    if (readOnly_ || ended_)
        return;
    // An unticked box leaves ended_ false, so after the message the user can tick it and press OK
    // again.
    if (!agreeCheckBox_.get_active()) {
        Extensions::showWithTitle(Platform::localizedString("Please select the “I Agree…” checkbox below."),
                                  "", "", "", "", "", nullptr, Extensions::VDAlertStyleInformational, this,
                                  nullptr);
        return;
    }
    // Set before anything is posted or called, so a close or a Quit that arrives during those
    // calls returns early and cannot run quit_ after an acceptance.
    ended_ = true;
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    defaults.setObject(Platform::Value("1"), VDAcceptedEULAKey);
    // The acceptance is stored before the notification and the callback, so code run by either
    // already finds it in the defaults.
    defaults.synchronize();
    set_visible(false);
    Platform::NotificationCenter::defaultCenter().post(VDEULAClosedNotification, this);
    if (accepted_)
        accepted_();
}

void VDEULAWindowController::onButtonQuit()
{
    if (readOnly_ || ended_)
        return;
    ended_ = true;
    set_visible(false);
    if (quit_)
        quit_();
}

bool VDEULAWindowController::onCloseRequest()
{
    // In launch mode a close counts as Quit. If the window has already ended, onButtonQuit()
    // returns at once and the request is still swallowed.
    if (!readOnly_) {
        onButtonQuit();
        return true;
    }
    // Hidden here rather than by GTK, so that the keyboard goes back to the window beneath.
    Platform::hideReturningKeyboard(*this);
    Platform::NotificationCenter::defaultCenter().post(VDEULAClosedNotification, this);
    return true;
}

void VDEULAWindowController::runForChain(std::function<void()> next)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    // Either flag passes the step without creating a window. The notification is still posted,
    // here without a sender, so observers see the same event as after an acceptance.
    if (defaults.boolForKey(VDAcceptedEULAKey) || defaults.boolForKey(VDDebugSkipEULA)) {
        Platform::NotificationCenter::defaultCenter().post(VDEULAClosedNotification);
        next();
        return;
    }
    auto &holder = chainWindowHolder();
    holder = std::make_unique<VDEULAWindowController>(
        [next = std::move(next)] {
            // Freed on a later turn: this runs inside the window's own button handler.
            Glib::signal_idle().connect_once([] { chainWindowHolder().reset(); });
            // The idle callback queued above runs only once control is back in the main loop, so
            // this function object, which the window owns, is still alive while next() starts.
            next();
        },
        [] {
            // The same deferral applies to Quit, which also runs inside the window's own handler.
            // No acceptance was stored, so the next launch asks again.
            Glib::signal_idle().connect_once([] { chainWindowHolder().reset(); });
            VDQuitApplication(0);
        });
    holder->present();
}

VDEULAWindowController *VDEULAWindowController::chainWindow()
{
    // Null before the window is made and after the idle callback has freed it. Between OK or Quit
    // and that callback it still returns the hidden window.
    return chainWindowHolder().get();
}
