/*
 * Builds the pressed, disabled and hover names by swapping digits in the normal name.
 */
#include "Client/LibraryViews/Controls/HoverImageNames.hpp"

std::string HoverImageNames::withState(const std::string &name, char digit)
{
    std::string result = name;
    // The search resumes past the replaced pair, so it ends even when digit is '0'; "a_0_0" with
    // '2' becomes "a_2_2".
    for (std::size_t at = result.find("_0"); at != std::string::npos; at = result.find("_0", at + 2))
        result[at + 1] = digit;
    return result;
}

HoverImageNames HoverImageNames::derive(const std::string &normalName)
{
    HoverImageNames names{normalName, {}, {}, {}};
    // The state names stay empty here, which makes hasStates() false.
    if (normalName.find("_0") == std::string::npos)
        return names;
    names.pressed = withState(normalName, '1');
    names.disabled = withState(normalName, '2');
    names.hover = withState(normalName, '3');
    return names;
}
