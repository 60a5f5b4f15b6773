#pragma once
// Shows an alert — title, message, up to three buttons, an optional "do not show again"
// check box — as a sheet on a window or as a modal window, and hands back the button
// chosen. Answers use the classic alert codes: 1000, 1001, 1002 for the first, second and
// third button; an alert ended without a button answers `AlertResponse::stop`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <glibmm/refptr.h>
#include <optional>
#include <string>
#include <vector>

namespace Gdk {
class Paintable;
}
namespace Gtk {
class Window;
}

namespace Platform {

enum class AlertStyle : unsigned { Warning = 0, Informational = 1, Critical = 2 };

namespace AlertResponse {
inline constexpr int first = 1000;
inline constexpr int second = 1001;
inline constexpr int third = 1002;
inline constexpr int stop = -1000;
} // namespace AlertResponse

struct AlertRequest {
    std::string title;
    std::string message;
    AlertStyle style = AlertStyle::Warning;
    // The first is the default button; titles past the third are ignored; none gives a
    // single "OK" button.
    std::vector<std::string> buttonTitles;
    // The button whose answer destroys something (by index): never the default, so Enter
    // cannot give it; with it first, the second button is the default.
    std::optional<std::size_t> destructiveButton;
    // The button that changes nothing (by index): Escape, Ctrl+W and the window manager's
    // close answer with it. None: they answer the only button of a one-button alert, and
    // leave an alert of more buttons open, since each of its answers acts.
    std::optional<std::size_t> cancelButton;
    // A check box with this text when set, ticked at first when suppressionChecked is.
    std::optional<std::string> suppressionText;
    bool suppressionChecked = false;
    Glib::RefPtr<Gdk::Paintable> icon; // none: the style's own
    Gtk::Window *parent = nullptr;   // a sheet on it; none: a modal window of its own
    // A question the user has just asked for (quitting, say): it stays in front, and alerts
    // raised in the background meanwhile wait behind it until it is answered.
    bool askedByUser = false;
};

struct AlertAnswer {
    int response = AlertResponse::stop;
    bool suppressionChecked = false;
};

using AlertId = std::uint64_t;

class AlertPresenter {
  public:
    using Completion = std::function<void(const AlertAnswer &)>;

    virtual ~AlertPresenter() = default;

    // Main thread only. The completion runs once, on the main thread, after present returns.
    virtual AlertId present(AlertRequest request, Completion completion) = 0;

    // Ends a presented alert as though answered with response, at once; ids of alerts
    // already answered are ignored.
    virtual void end(AlertId id, int response = AlertResponse::stop) = 0;

    virtual bool isPresented(AlertId id) const = 0;

    // The usual text of the suppression check box, in the user's language.
    static std::string defaultSuppressionText();
};

} // namespace Platform
