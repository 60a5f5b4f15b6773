/*
 * Settles three questions of a drop: which operation a hovering drag gets, where moved rows begin,
 * and which alert explains a desktop drop that added nothing. The functions keep no state between
 * calls, so each answer follows from the facts, rows or tally passed in, with the alert's wording
 * coming from the strings table.
 */
#include "Client/LibraryViews/VDMyGamesDropRules.hpp"

#include "Client/Foundation/VDFormatString.hpp"
#include "Platform/Core/StringsTable.hpp"

namespace {

const char *const programKinds =
    "application bundles (folders whose name ends in “.app”), desktop entries (“.desktop”), AppImages "
    "and other executable files";

// “Name” for one item, the given words for several.
std::string named(const std::vector<std::string> &names, const char *several)
{
    // An empty list also gets the general words, so front() is read only when a name exists.
    return names.size() == 1 ? "“" + names.front() + "”" : Platform::localizedString(several);
}

} // namespace

VDMyGamesDropVerdict VDValidateMyGamesDrop(const VDMyGamesDragFacts &facts)
{
    VDMyGamesDropVerdict verdict;
    // Tested before the files: a drag of our own rows that also offers files can move or be
    // refused, but never copies.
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
    // Taking out the moved rows above the gap shifts it up by their number: dropping {1, 3, 6} at
    // 5 gives 5 - 2 = 3. A set holds no duplicates, so the count cannot exceed dropRow and the
    // subtraction cannot wrap.
    return dropRow - VDRowsAbove(dropRow, moved);
}

std::optional<VDFileDropNotice> VDNothingAddedNotice(const VDFileDropTally &tally)
{
    if (tally.added > 0 || tally.programsDropped > 0)
        return std::nullopt;
    using Platform::localizedString;
    // Must precede the folders test, which would otherwise report that no games were found.
    if (tally.programsInFolders > 0)
        return VDFileDropNotice{
            localizedString("Nothing was added to My Games."),
            VDFormatString(localizedString("The games found in %@ are already in My Games."),
                           {named(tally.folders, "the dropped folders")})};
    if (!tally.folders.empty())
        return VDFileDropNotice{
            VDFormatString(localizedString("No games were found in %@."),
                           {named(tally.folders, "the dropped folders")}),
            localizedString("My Games looks in a folder and its subfolders for application bundles (folders "
                            "whose name ends in “.app”), desktop entries (“.desktop”) and AppImages, and at "
                            "the folder’s top for other executable files, such as a game’s launcher.")};
    // Reached only without folders: a folder dropped along with other items is the only one named.
    if (!tally.others.empty())
        return VDFileDropNotice{
            VDFormatString(localizedString("%@ can’t be added to My Games."),
                           {named(tally.others, "The dropped items")}),
            VDFormatString(localizedString("My Games takes only programs this computer can start: %@, or a "
                                           "folder holding them."),
                           {localizedString(programKinds)})};
    return std::nullopt;
}
