#pragma once
// How long the user has left keyboard and pointer alone: GNOME's idle monitor on the
// session bus (it also sees Wayland input), else the X server's screen-saver extension.

#include <optional>

namespace Platform {

class IdleTime {
  public:
    // Seconds since the last input; nullopt when neither source answers (callers that only
    // hold work back while the user is busy treat that as idle).
    static std::optional<double> secondsSinceLastInput();
    // Whether something keeps the session from going idle (a video playing, a presentation):
    // the session manager's answer for its idle inhibitors; false when no session manager
    // answers.
    static bool sessionIdleInhibited();
};

} // namespace Platform
