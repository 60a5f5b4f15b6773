/*
 * Turns an action name that arrives as text into a call of the matching virtual method on the
 * target, by a linear search of one constant table.
 */
#include "Client/Games/VDGameActions.hpp"

#include <array>
#include <utility>

bool VDGameActions::perform(std::string_view selectorName, VDGameActions &target, Game game)
{
    using Member = void (VDGameActions::*)(Game);
    // The size is written out, so it must grow with the rows. A size above the row count would add
    // entries with an empty name and a null member, which an empty selector would match.
    static constexpr std::array<std::pair<std::string_view, Member>, 14> table = {{
        {"updateGame:", &VDGameActions::updateGame},
        {"applyPurchaseForGame:", &VDGameActions::applyPurchaseForGame},
        {"findMissingGame:", &VDGameActions::findMissingGame},
        {"finishInstallForGame:", &VDGameActions::finishInstallForGame},
        {"playGame:", &VDGameActions::playGame},
        {"whatsThisForGame:", &VDGameActions::whatsThisForGame},
        {"pauseDownloadForGame:", &VDGameActions::pauseDownloadForGame},
        {"resumeDownloadForGame:", &VDGameActions::resumeDownloadForGame},
        {"activateDownloadQueueForGame:", &VDGameActions::activateDownloadQueueForGame},
        {"retryDownloadForGame:", &VDGameActions::retryDownloadForGame},
        {"installGame:", &VDGameActions::installGame},
        {"cpuDisabledForGame:", &VDGameActions::cpuDisabledForGame},
        {"returnedForGame:", &VDGameActions::returnedForGame},
        {"keyDetailsForGame:", &VDGameActions::keyDetailsForGame},
    }};
    for (const auto &[name, member] : table) {
        // Names match whole, with case and trailing colon: "playGame" finds nothing.
        if (name == selectorName) {
            (target.*member)(game);
            return true;
        }
    }
    return false;
}
