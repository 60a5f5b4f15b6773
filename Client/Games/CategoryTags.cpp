/*
 * Looks up the current tag anew on each call, so the same two dictionaries can compare differently
 * once the shown category changes.
 */
#include "Client/Games/CategoryTags.hpp"

#include "Client/Games/VDGameArrayController.hpp"

namespace CategoryTags {

int compareCategoryTags(const Platform::Dictionary &tags, const Platform::Dictionary &other)
{
    const auto *list = VDGameArrayController::sharedController();
    if (!list || !list->currentTag())
        return 0;
    const Platform::Value *a = Platform::find(tags, *list->currentTag());
    const Platform::Value *b = Platform::find(other, *list->currentTag());
    if (!a || !b)
        return 0;
    const double x = a->doubleValue();
    const double y = b->doubleValue();
    // Compared, not subtracted: 2.25 against 2.5 gives -1, where a difference cut to int would
    // give 0.
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace CategoryTags
