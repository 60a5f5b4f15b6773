/*
 * Tests the view and index first, so outside view 1 even the entries that work offline are
 * disabled.
 */
#include "Client/LibraryViews/GearMenuPolicy.hpp"

namespace GearMenuPolicy {

bool isEnabled(std::size_t index, int currentView, bool online, bool signedIn)
{
    if (currentView != 1 || index >= entries.size())
        return false;
    if (index == 0 || index == 1)
        return online && signedIn;
    return true;
}

} // namespace GearMenuPolicy
