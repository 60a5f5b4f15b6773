/*
 * The check box text is looked up in the strings table at each call.
 */
#include "Platform/UI/AlertPresenter.hpp"

#include "Platform/Core/StringsTable.hpp"

namespace Platform {

std::string AlertPresenter::defaultSuppressionText()
{
    return localizedString("Do not show this message again");
}

} // namespace Platform
