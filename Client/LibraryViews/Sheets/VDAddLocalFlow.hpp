#pragma once
// The decisions of the Add Your Own Game sheet, apart from its widgets: what a showing
// puts in the fields, what a chosen application fills in, and the hand-over to the
// library manager when the sheet ends.

#include "Client/LibraryViews/Sheets/VDSheetLibrary.hpp"

#include <optional>
#include <string>

struct VDSheetCheckBox {
    bool visible = false;
    bool on = false;
    bool enabled = false;
    bool operator==(const VDSheetCheckBox &) const = default;
};

struct VDAddLocalFields {
    std::string title;
    std::string genre;
    std::string path;
    VDSheetCheckBox linkCloudToLocal; // prefilled sheet: link the account game to the choice
    VDSheetCheckBox linkLocalToCloud; // empty sheet: open the Link sheet afterwards
};

namespace VDAddLocalFlow {

using Game = VDSheetLibrary::Game;

// The fields of a new showing: empty (cloudGame nullptr) or from an account game; nullopt
// when the game given is not an account ("cloud") game and nothing is shown.
std::optional<VDAddLocalFields> openingFields(const VDSheetLibrary &library, const Game &cloudGame);

// The application chosen in the open panel fills the path, and the title while it is empty.
void fillFromChosenApplication(VDAddLocalFields &fields, const std::string &chosenPath);

// The sheet ended with `returnCode` (1000 OK); returns the game added, if any.
Game handOver(VDSheetLibrary &library, int returnCode, const VDAddLocalFields &fields, const Game &cloudGame);

} // namespace VDAddLocalFlow
