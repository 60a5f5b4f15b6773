#pragma once
// What a drag over the My Games table may do, and where moved rows end up. Pure rules; the
// table's drag and drop applies them.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// What a drop of files from the desktop met, for telling why it added nothing.
struct VDFileDropTally {
    std::size_t added = 0;
    // Programs dropped themselves: each refused one said why when it was refused.
    std::size_t programsDropped = 0;
    // Programs found in the dropped folders (refused quietly).
    std::size_t programsInFolders = 0;
    // The names of the dropped folders, and of dropped items that are neither program nor folder.
    std::vector<std::string> folders;
    std::vector<std::string> others;
};

struct VDFileDropNotice {
    std::string title;
    std::string message;
};

// The alert of a drop that added nothing; none when something was added or a refusal of its
// own has spoken already.
std::optional<VDFileDropNotice> VDNothingAddedNotice(const VDFileDropTally &tally);
