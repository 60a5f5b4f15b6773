#include "Client/LibraryViews/VDMyGamesDropRules.hpp"

VDMyGamesDropVerdict VDValidateMyGamesDrop(const VDMyGamesDragFacts &facts)
{
    VDMyGamesDropVerdict verdict;
    if (facts.fromThisTable) {
        if (facts.manualOrderInForce)
            verdict.operation = VDMyGamesDropOperation::Move;
    } else if (facts.offersFiles) {
        // Accepted so that the drop itself can tell the user why nothing happens.
        verdict.operation = VDMyGamesDropOperation::Copy;
        verdict.showRefusal = facts.tagRefusesFinderDrop;
    }
    if (verdict.operation == VDMyGamesDropOperation::None)
        verdict.showRefusal = true;
    return verdict;
}

std::size_t VDRowsAbove(std::size_t row, const std::set<std::size_t> &rows)
{
    std::size_t count = 0;
    for (const auto index : rows)
        if (index < row)
            ++count;
    return count;
}

std::size_t VDMovedRowsStart(std::size_t dropRow, const std::set<std::size_t> &moved)
{
    return dropRow - VDRowsAbove(dropRow, moved);
}
