#pragma once
// The filled width of a progress bar drawn from a track and a fill image, shared by the
// row's progress indicator and the plain progress view. Needs no display.

namespace ProgressFill {

// fraction: 0 to 1 (more counts as 1). Bars wider than 125 points round up (capped at the
// width), narrower ones round down, so a long bar shows the first step at once. 0 for no
// progress or a negative value.
double progressFillWidth(double fraction, double barWidth);

} // namespace ProgressFill
