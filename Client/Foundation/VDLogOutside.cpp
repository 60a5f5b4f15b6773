/*
 * Escapes outside text for the log through the platform's own routine.
 */
#include "Client/Foundation/VDLogOutside.hpp"

#include "Platform/Core/LogText.hpp"

std::string VDEscapedForLog(std::string_view text)
{
    return Platform::escapedForLog(text);
}
