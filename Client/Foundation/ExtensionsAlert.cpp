/*
 * Turns alert requests from any thread into dialogs on the main thread, and remembers answers the
 * user does not want to be asked for again. The showWithTitle overloads fill in defaults and end
 * in the one that takes button roles; it and askWithTitle build a Request and hand it to show.
 * That step logs the request, settles it from the user defaults if an answer is stored, or else
 * queues presentOnMainThread. When the user answers, the answer is stored first, then the rest of
 * the alert queue is ended, then the caller's handler runs. Errors take a shorter path that shares
 * only the serial numbers, the style mapping and the window check.
 */
#include "Client/Foundation/ExtensionsAlert.hpp"

#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDAlertButtonRoles.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Foundation/VDMainWindow.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <atomic>
#include <gtkmm/window.h>

namespace Extensions {

namespace {

// Shared by alerts and error alerts; concurrent requests get distinct numbers.
std::atomic<std::int32_t> serialCounter{0};

// Marks the keys for which a refusal is remembered as well as a consent. The length is tested
// first because size() - 3 would wrap around for a shorter key and compare would then throw. The
// match is case-sensitive, and "SOC" alone counts.
bool endsWithSOC(const std::string &key)
{
    return key.size() >= 3 && key.compare(key.size() - 3, 3, "SOC") == 0;
}

// The letter in the log tag. Unknown styles fall to "I", in step with platformStyle, so the log
// and the dialog agree on the style.
std::string styleLetter(unsigned style)
{
    switch (style) {
    case VDAlertStyleWarning:
        return "W";
    case VDAlertStyleCritical:
        return "C";
    default:
        return "I";
    }
}

// Maps the plain number callers pass to the presenter's style; a number outside the enum becomes
// informational rather than an error.
Platform::AlertStyle platformStyle(unsigned style)
{
    switch (style) {
    case VDAlertStyleWarning:
        return Platform::AlertStyle::Warning;
    case VDAlertStyleCritical:
        return Platform::AlertStyle::Critical;
    default:
        return Platform::AlertStyle::Informational;
    }
}

// Keeps a message of several lines on one log line. It works on its own copy, so the dialog still
// gets the line breaks.
std::string withBlanksForNewlines(std::string text)
{
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

// A window that was the main window when the alert was requested may be gone by the time
// the main thread shows the alert; the alert is then shown on its own.
Gtk::Window *windowStillThere(Gtk::Window *window, bool wasMainWindow)
{
    // The old pointer is only compared, never followed, since the window may already be destroyed.
    // Any other window passes through unchecked, so its owner has to keep it alive until the alert
    // has been presented.
    if (wasMainWindow && window != VDMainWindow())
        return nullptr;
    return window;
}

// Everything one alert needs, held by value so that it can outlive the caller's arguments on its
// way to the main thread. The answer callback keeps a copy too, which also keeps the queue alive
// until the answer comes.
struct Request {
    // Serial number and style letter, set in show and repeated when the answer is logged, so that
    // both lines can be matched.
    std::string tag;
    std::string title;
    std::string message;
    // In answer order and without gaps; see buttonTitles.
    std::vector<std::string> buttons;
    // Empty means no check box, no lookup and nothing stored.
    std::string suppressionKey;
    AlertQueue queue;
    AlertIcon icon;
    unsigned style = 0;
    Gtk::Window *window = nullptr;
    // Noted when the request is made, because by presentation time a stale pointer could no longer
    // be told from a window that never was the main one.
    bool windowIsMainWindow = false;
    bool askedByUser = false;
    AlertButtonRoles roles;
    AlertCompletionHandler completion;
};

// Ends the other alerts of the queue once the answered one has been decided for good.
void cleanUpQueue(const AlertQueue &queue, const std::string &key, Platform::AlertId answered)
{
    // With one alert or none in the queue there is nothing else to end.
    if (!queue || queue->alerts.size() <= 1)
        return;
    // Relies on saveSuppressionKey having run just before. A stored YES decides for any key, a
    // stored NO only for a key ending in "SOC"; with nothing stored the other alerts stay open.
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    if (defaults.objectForKey(key).isNull() || !(defaults.boolForKey(key) || endsWithSOC(key)))
        return;
    // Collected from newest to oldest, leaving out the alert that has just been answered. With ids
    // 5, 6 and 7 queued and 6 answered, 7 is ended first, then 5.
    std::vector<Platform::AlertId> others;
    for (auto it = queue->alerts.rbegin(); it != queue->alerts.rend(); ++it)
        if (*it != answered)
            others.push_back(*it);
    // Emptied before the first end call: should ending an alert run its answer callback, that
    // nested call finds an empty queue and returns at once instead of ending the same alerts
    // again.
    queue->alerts.clear();
    for (Platform::AlertId id : others)
        VDAlertPresenter().end(id, Platform::AlertResponse::stop);
}

// Second half of show, run from the main queue. Translates the request for the presenter, wires up
// the answer and enters the alert in its queue.
void presentOnMainThread(Request request)
{
    Platform::AlertRequest alert;
    alert.title = request.title;
    alert.message = request.message;
    alert.style = platformStyle(request.style);
    alert.buttonTitles = request.buttons;
    // A role given by the caller wins, even for button 0, since the test is whether the optional
    // is set and not its value. Otherwise the titles decide.
    alert.destructiveButton =
        request.roles.destructiveButton ? request.roles.destructiveButton : VDDestructiveButton(request.buttons);
    alert.cancelButton = VDCancelButton(request.buttons);
    if (!request.suppressionKey.empty())
        alert.suppressionText = Platform::AlertPresenter::defaultSuppressionText();
    alert.icon = request.icon;
    // Checked here and not in show, because the main window can change or close while the request
    // waits.
    alert.parent = windowStillThere(request.window, request.windowIsMainWindow);
    alert.askedByUser = request.askedByUser;
    // Fonts: the application font reaches dialogs through the style sheet every widget
    // shares, so nothing is set per alert.

    auto answered = std::make_shared<Platform::AlertId>(0);
    // The id is known only once present returns, yet the callback needs it to spare its own alert.
    // The shared cell bridges this: it holds 0 until it is filled in below.
    const Platform::AlertId id =
        VDAlertPresenter().present(alert, [request, answered](const Platform::AlertAnswer &answer) {
            // The order matters: cleanUpQueue reads the stored answer to see whether the matter is
            // settled, and the caller's handler comes last so that it finds both the defaults and
            // the queue up to date.
            saveSuppressionKey(request.suppressionKey, answer.response, answer.suppressionChecked);
            cleanUpQueue(request.queue, request.suppressionKey, *answered);
            if (request.completion) {
                VDLog(VDLogLevelTrace, "{} {}", request.tag, answer.response);
                request.completion(answer.response);
            }
        });
    *answered = id;
    // Only presented alerts enter the queue; a request settled from the defaults never gets here.
    if (request.queue)
        request.queue->alerts.push_back(id);
}

// Common entry for requests with titles. Runs on the caller's thread up to the async call, so the
// log keeps the order in which requests were made, not the order in which dialogs appear.
void show(Request request)
{
    // fetch_add returns the value before the increment, so the first critical alert of a fresh
    // process is tagged "[0][C]:".
    request.tag = fmt::format("[{}][{}]:", serialCounter.fetch_add(1), styleLetter(request.style));
    VDLog(VDLogLevelTrace, "{} {}", request.tag, VDOutside(request.title));
    if (!request.message.empty())
        VDLog(VDLogLevelTrace, "{} {}", request.tag, VDOutside(withBlanksForNewlines(request.message)));

    // Whether a value exists is tested before what it is, because a stored NO settles the request
    // just as a stored YES does. Only YES calls the handler, as if the first button had been
    // pressed.
    if (!request.suppressionKey.empty()) {
        auto &defaults = Platform::UserDefaults::standardUserDefaults();
        if (!defaults.objectForKey(request.suppressionKey).isNull()) {
            if (defaults.boolForKey(request.suppressionKey) && request.completion) {
                VDLog(VDLogLevelTrace, "{} (suppressed) {}", request.tag, Platform::AlertResponse::first);
                request.completion(Platform::AlertResponse::first);
            } else {
                // Reached for a stored NO, and for a stored YES when there is no handler to call.
                VDLog(VDLogLevelTrace, "{} (suppressed)", request.tag);
            }
            return;
        }
    }
    // Always later, also on the main thread, so callers finish their step first.
    Platform::MainQueue::async(
        [request = std::move(request)]() mutable { presentOnMainThread(std::move(request)); });
}

// Only a cancel title after a default title, only a third after both.
std::vector<std::string> buttonTitles(const std::string &first, const std::string &second,
                                      const std::string &third)
{
    // A title's position determines its answer, so an empty title ends the list instead of leaving
    // a hole: "OK", "", "Help" gives only "OK", and an empty first title gives an empty list
    // whatever follows.
    std::vector<std::string> titles;
    if (first.empty())
        return titles;
    titles.push_back(first);
    if (second.empty())
        return titles;
    titles.push_back(second);
    if (!third.empty())
        titles.push_back(third);
    return titles;
}

} // namespace

// Adds empty roles, which leaves finding the destructive button to the titles.
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   const std::string &otherButtonTitle, const std::string &suppressionKey,
                   AlertQueue suppressionQueue, AlertIcon icon, unsigned style, Gtk::Window *window,
                   AlertCompletionHandler completionHandler)
{
    showWithTitle(title, message, defaultButtonTitle, cancelButtonTitle, otherButtonTitle, suppressionKey,
                  std::move(suppressionQueue), std::move(icon), style, window, AlertButtonRoles{},
                  std::move(completionHandler));
}

// The overload the others end in. It builds the request without replacing anything, so a null
// window stays null and the alert gets no parent.
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   const std::string &otherButtonTitle, const std::string &suppressionKey,
                   AlertQueue suppressionQueue, AlertIcon icon, unsigned style, Gtk::Window *window,
                   AlertButtonRoles roles, AlertCompletionHandler completionHandler)
{
    Request request;
    request.title = title;
    request.message = message;
    request.buttons = buttonTitles(defaultButtonTitle, cancelButtonTitle, otherButtonTitle);
    request.suppressionKey = suppressionKey;
    request.queue = std::move(suppressionQueue);
    request.icon = std::move(icon);
    request.style = style;
    request.window = window;
    // A null window is never marked as the main window, even while there is no main window and
    // both pointers are null.
    request.windowIsMainWindow = window && window == VDMainWindow();
    request.roles = roles;
    request.completion = std::move(completionHandler);
    show(std::move(request));
}

// Unlike the full form, this one replaces a null window with the main window, so it cannot be used
// to ask for a dialog without a parent.
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   const std::string &otherButtonTitle, const std::string &suppressionKey, AlertIcon icon,
                   unsigned style, Gtk::Window *window, AlertCompletionHandler completionHandler)
{
    showWithTitle(title, message, defaultButtonTitle, cancelButtonTitle, otherButtonTitle, suppressionKey,
                  nullptr, std::move(icon), style, window ? window : VDMainWindow(),
                  std::move(completionHandler));
}

// Two buttons at most, with a queue: passing the same queue to several calls lets one lasting
// answer end the rest.
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   const std::string &suppressionKey, AlertQueue suppressionQueue, AlertIcon icon,
                   unsigned style, AlertCompletionHandler completionHandler)
{
    showWithTitle(title, message, defaultButtonTitle, cancelButtonTitle, {}, suppressionKey,
                  std::move(suppressionQueue), std::move(icon), style, VDMainWindow(),
                  std::move(completionHandler));
}

// As above but without a queue, so an answer stored under the key affects later requests and
// leaves open alerts alone.
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   const std::string &suppressionKey, AlertIcon icon, unsigned style,
                   AlertCompletionHandler completionHandler)
{
    showWithTitle(title, message, defaultButtonTitle, cancelButtonTitle, {}, suppressionKey, nullptr,
                  std::move(icon), style, VDMainWindow(), std::move(completionHandler));
}

// One button and no key, so the alert is shown each time and its answer is not stored.
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, AlertIcon icon, unsigned style,
                   AlertCompletionHandler completionHandler)
{
    showWithTitle(title, message, defaultButtonTitle, {}, {}, {}, nullptr, std::move(icon), style,
                  VDMainWindow(), std::move(completionHandler));
}

void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   AlertCompletionHandler completionHandler)
{
    showWithTitle(title, message, defaultButtonTitle, cancelButtonTitle, {}, {}, nullptr, nullptr,
                  VDAlertStyleInformational, VDMainWindow(), std::move(completionHandler));
}

// Passes no titles at all, so the presenter receives an empty button list.
void showWithTitle(const std::string &title, const std::string &message, AlertIcon icon, unsigned style)
{
    showWithTitle(title, message, {}, {}, {}, {}, nullptr, std::move(icon), style, VDMainWindow(), nullptr);
}

void showWithTitle(const std::string &title, const std::string &message, unsigned style)
{
    showWithTitle(title, message, nullptr, style);
}

// Builds its request directly because none of the showWithTitle forms can set askedByUser. It has
// no suppression key, so the question is really asked each time and never answered from the
// defaults.
void askWithTitle(const std::string &title, const std::string &message, const std::string &defaultButtonTitle,
                  const std::string &cancelButtonTitle, unsigned style, AlertCompletionHandler completionHandler)
{
    Request request;
    request.title = title;
    request.message = message;
    request.buttons = buttonTitles(defaultButtonTitle, cancelButtonTitle, {});
    request.style = style;
    request.window = VDMainWindow();
    // The window comes straight from VDMainWindow, so being non-null is enough to mark it as the
    // main window.
    request.windowIsMainWindow = request.window != nullptr;
    request.askedByUser = true;
    request.completion = std::move(completionHandler);
    show(std::move(request));
}

// Calls the full form with a null window on purpose: the forms without a queue or window argument
// would put the main window in its place.
void showInfoModalWithTitle(const std::string &title, const std::string &message,
                            const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                            AlertCompletionHandler completionHandler)
{
    showWithTitle(title, message, defaultButtonTitle, cancelButtonTitle, {}, {}, nullptr, nullptr,
                  VDAlertStyleInformational, nullptr, std::move(completionHandler));
}

void showCriticalModalWithTitle(const std::string &title, const std::string &message,
                                const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                                AlertCompletionHandler completionHandler)
{
    showWithTitle(title, message, defaultButtonTitle, cancelButtonTitle, {}, {}, nullptr, nullptr,
                  VDAlertStyleCritical, nullptr, std::move(completionHandler));
}

// Bypasses show: there are no buttons, key, queue or handler, and the log line carries "[E]" in
// place of a style letter. Logging happens on the caller's thread, presentation later on the main
// thread.
void showWithError(const std::optional<Platform::Error> &error, unsigned style, Gtk::Window *window)
{
    if (!error)
        return;
    const std::string description = error->localizedDescription();
    VDLog(VDLogLevelTrace, "[E][{}]: {}", serialCounter.fetch_add(1), VDOutside(description));
    Platform::AlertRequest alert;
    alert.title = description;
    // The recovery suggestion becomes the message only if it is present and holds a string;
    // otherwise the alert has just its title.
    if (auto found = error->userInfo.find("NSLocalizedRecoverySuggestion");
        found != error->userInfo.end() && found->second.string())
        alert.message = *found->second.string();
    alert.style = platformStyle(style);
    const bool wasMainWindow = window && window == VDMainWindow();
    // The alert is captured by value because the error may be gone by then, and the lambda is
    // mutable so that it can set the parent on its own copy.
    Platform::MainQueue::async([alert, window, wasMainWindow]() mutable {
        alert.parent = windowStillThere(window, wasMainWindow);
        VDAlertPresenter().present(alert, nullptr);
    });
}

void showWithError(const std::optional<Platform::Error> &error)
{
    showWithError(error, VDAlertStyleInformational, VDMainWindow());
}

// The writing side of the check in show. With the box ticked, the second button on a key
// "resetSOC" stores NO, and later requests end silently; on a key "reset" it stores nothing, and
// the user is asked again.
void saveSuppressionKey(const std::string &suppressionKey, std::int64_t response, bool suppressionChecked)
{
    // The third button is never remembered, whatever the key, because a stored flag can only stand
    // for the first answer or a refusal.
    if (suppressionKey.empty() || !suppressionChecked || response == Platform::AlertResponse::third)
        return;
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    if (response == Platform::AlertResponse::first)
        defaults.setBool(true, suppressionKey);
    else if (endsWithSOC(suppressionKey))
        defaults.setBool(false, suppressionKey);
}

} // namespace Extensions
