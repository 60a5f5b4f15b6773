#pragma once
// What a drag over the My Games table may do, and where moved rows end up. Pure rules; the
// table's drag and drop applies them.

#include <cstddef>
#include <set>

enum class VDMyGamesDropOperation { None, Move, Copy };

struct VDMyGamesDropVerdict {
    VDMyGamesDropOperation operation = VDMyGamesDropOperation::None;
    // The "can't do that" overlay shows while the drag hovers.
    bool showRefusal = false;
};

struct VDMyGamesDragFacts {
    bool fromThisTable = false;        // one of our own rows
    bool offersFiles = false;          // a file list from the desktop
    bool manualOrderInForce = false;   // the game list's dragAndDropAllowed
    bool tagRefusesFinderDrop = false; // purchases, demos, custom categories
};

VDMyGamesDropVerdict VDValidateMyGamesDrop(const VDMyGamesDragFacts &facts);

// How many of the rows lie above the row (rowsAboveRow:inIndexSet:).
std::size_t VDRowsAbove(std::size_t row, const std::set<std::size_t> &rows);

// The first row the moved rows take once moved to the drop row.
std::size_t VDMovedRowsStart(std::size_t dropRow, const std::set<std::size_t> &moved);
