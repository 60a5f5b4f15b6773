/*
 * Shows one form for both kinds of feedback and posts what the user typed. reportFeedback sets the
 * wording and presents the window, send checks the address and starts the request, and its
 * completion passes the outcome to finished. task_ stands for the running request: while it is
 * set, a second send is refused, the button is insensitive and the status text stays. alive_ tells
 * a late completion that the window is gone.
 */
#include "Client/MainWindow/VDFeedbackWindow.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/MainWindow/VDFeedbackReportAnswers.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Net/URLComponents.hpp"

namespace {

constexpr double kSendTimeout = 120;

std::string text(const char *english)
{
    return Platform::localizedString(english);
}

} // namespace

VDFeedbackWindow::VDFeedbackWindow(Answers answers, std::shared_ptr<Platform::HttpClient> http)
    : answers_(std::move(answers)), http_(std::move(http))
{
    set_default_size(480, 360);
    // Closing hides the window, so a typed message and a running request are still there when it
    // is shown again.
    set_hide_on_close(true);
    box_.set_margin(16);
    heading_.add_css_class("title-3");
    heading_.set_halign(Gtk::Align::START);
    explanation_.set_wrap(true);
    explanation_.set_xalign(0);
    scroller_.set_child(message_);
    scroller_.set_vexpand(true);
    scroller_.set_has_frame(true);
    message_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    // Tab moves the focus on to the buttons instead of being typed into the message.
    message_.set_accepts_tab(false);
    message_.get_buffer()->signal_changed().connect([this] { updateSendButton(); });
    privacy_.set_text(text("Your message and a copy of your game list are sent to the store over a secure "
                           "(https) connection only."));
    privacy_.set_wrap(true);
    privacy_.set_xalign(0);
    privacy_.add_css_class("dim-label");
    status_.set_wrap(true);
    status_.set_xalign(0);
    cancelButton_.set_label(text("Cancel"));
    cancelButton_.signal_clicked().connect([this] { set_visible(false); });
    sendButton_.set_label(text("Send"));
    sendButton_.add_css_class("suggested-action");
    sendButton_.signal_clicked().connect([this] { send(); });
    buttons_.set_halign(Gtk::Align::END);
    buttons_.append(cancelButton_);
    buttons_.append(sendButton_);
    // The order of this list is the order from top to bottom.
    for (Gtk::Widget *widget : std::initializer_list<Gtk::Widget *>{&heading_, &explanation_, &scroller_,
                                                                    &privacy_, &status_, &buttons_})
        box_.append(*widget);
    set_child(box_);
    updateSendButton();
}

// The flag is cleared before anything else, so a completion arriving during or after destruction
// returns without touching the members.
VDFeedbackWindow::~VDFeedbackWindow()
{
    *alive_ = false;
    set_visible(false);
}

// The same window serves both modes, and a message typed in one stays when the other is opened.
// The mode set by the latest call is the one that send reports.
void VDFeedbackWindow::reportFeedback(bool translation, Gtk::Window *parent)
{
    translation_ = translation;
    set_title(translation ? text("Improve Translation") : text("App Feedback"));
    heading_.set_text(translation ? text("Improve the Translation")
                                  : text("How can we improve the Orvelle app?"));
    explanation_.set_text(translation
                              ? text("Tell us which text is wrong or unclear, and how it should read.")
                              : text("Your suggestions help us improve this application."));
    // While a request runs, its "Sending…" text must survive a reopening; otherwise the last
    // outcome is cleared.
    if (!task_)
        status_.set_text("");
    // Without a parent, the window keeps the one from an earlier call.
    if (parent) {
        set_transient_for(*parent);
        // A window of the application gets the menu's accelerators (Close Window among them).
        if (!get_application())
            set_application(parent->get_application());
    }
    present();
    message_.grab_focus();
}

// Encodes names as well as values, so an "&" or "=" inside them cannot split the form. The
// parameters follow in the map's name order: app feedback "Hi" with a=1 gives
// type=app&message=Hi&a=1.
std::string VDFeedbackWindow::formBody(bool translation, const std::string &message,
                                       const std::map<std::string, std::string> &parameters)
{
    using Platform::URLComponents;
    std::string body = "type=" + std::string(translation ? "translation" : "app") +
                       "&message=" + URLComponents::percentEncode(message);
    for (const auto &[name, value] : parameters)
        body += "&" + URLComponents::percentEncode(name) + "=" + URLComponents::percentEncode(value);
    return body;
}

void VDFeedbackWindow::send()
{
    const std::string message = message_.get_buffer()->get_text();
    // Without a targetURL answer nothing is sent and no status is shown.
    if (task_ || message.empty() || !answers_.targetURL)
        return;
    const std::string target = answers_.targetURL();
    // The address is judged before customParameters is asked, so nothing is collected for a
    // refused one. No task exists yet, and finished leaves the message in place.
    if (!VDFeedbackReportAnswers::isAcceptableTarget(target)) {
        VDLog(VDLogLevelError, "Feedback not sent: {} is not a secure address", VDOutside(target));
        finished(false, text("Feedback can only be sent over a secure (https) connection."));
        return;
    }
    Platform::HttpRequest request(Platform::HttpMethod::Post, target);
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    // The parameters are gathered right here, before the status changes and the request starts.
    request.body = formBody(translation_, message,
                            answers_.customParameters ? answers_.customParameters()
                                                      : std::map<std::string, std::string>());
    // A redirect could lead the library's archives to a plain http address.
    request.followRedirects = false;
    request.timeout = kSendTimeout;
    status_.set_text(text("Sending…"));
    // The handler holds a weak pointer, so it does not prolong the flag's life. The lock fails
    // once the window's members are gone, and the flag's value covers the time while the
    // destructor is still running.
    auto weak = std::weak_ptr<bool>(alive_);
    Platform::HttpTaskHandlers handlers;
    handlers.onComplete = [this, weak](const Platform::HttpResult &result) {
        auto alive = weak.lock();
        if (!alive || !*alive)
            return;
        // Must come before finished, which updates the button: with the task still set, the button
        // would stay insensitive.
        task_.reset();
        // A reply can arrive without a transport error and still be a failure; a status of 500 is
        // then shown as "HTTP 500".
        if (result.ok() && result.response.isSuccessStatus())
            finished(true, {});
        else
            finished(false, result.error ? result.error->localizedDescription()
                                         : "HTTP " + std::to_string(result.response.statusCode));
    };
    // The task is stored before the update, which reads it to disable the button.
    task_ = http_->start(request, std::move(handlers));
    updateSendButton();
}

// Clears the message after a success but keeps it after a failure, so that the user can send it
// again.
void VDFeedbackWindow::finished(bool ok, const std::string &problem)
{
    if (ok) {
        VDLog(VDLogLevelInfo, "Feedback sent");
        message_.get_buffer()->set_text("");
        status_.set_text(text("Thank you. Your feedback was sent."));
    } else {
        VDLog(VDLogLevelError, "Feedback not sent: {}", VDOutside(problem));
        status_.set_text(text("Your feedback could not be sent:") + " " + problem);
    }
    updateSendButton();
}

void VDFeedbackWindow::updateSendButton()
{
    // The size counts characters, blanks included, so a message of spaces alone can be sent.
    sendButton_.set_sensitive(!task_ && message_.get_buffer()->size() > 0);
}
