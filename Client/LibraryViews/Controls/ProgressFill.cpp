/*
 * Scales a fraction to the bar and rounds by its width: 0.004 gives 1 at 200 wide, 0 at 100.
 */
#include "Client/LibraryViews/Controls/ProgressFill.hpp"

#include <algorithm>
#include <cmath>

namespace ProgressFill {

double progressFillWidth(double fraction, double barWidth)
{
    // Written as negations so that NaN gives 0 too.
    if (!(fraction > 0) || !(barWidth > 0))
        return 0;
    const double filled = std::min(fraction, 1.0) * barWidth;
    return barWidth > 125 ? std::min(barWidth, std::ceil(filled)) : std::floor(filled);
}

} // namespace ProgressFill
