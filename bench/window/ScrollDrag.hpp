#pragma once
// My Games' table scrolled as a person scrolls a long list: the scroll bar's slider pressed, the
// pointer moved over the whole trough in even steps, released, through the X server. The frames
// are those the X server saw drawn into the rows' area meanwhile: a gap between two of them
// longer than a frame at 60 Hz lost the frames that did not come.

#include <optional>

namespace BenchWindow {

class ProbedProgram;

struct ScrollFigures {
    double frames = 0;
    double droppedShare = 0; // % of the frames due that did not come
    double longestMs = 0;    // the longest gap between two frames
    double busyMs = 0;       // the client's main thread's processor time a frame
};

// Drags the slider from one end of the trough to the other (down from the top, or up from the
// bottom, where the slider is to be), over `seconds`.
std::optional<ScrollFigures> dragScrollBar(ProbedProgram &app, bool down, double seconds = 3);

} // namespace BenchWindow
