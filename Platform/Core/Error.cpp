/*
 * Shows an error's own message, or builds one from domain and code when empty.
 */
#include "Platform/Core/Error.hpp"

namespace Platform {

std::string Error::localizedDescription() const
{
    if (!message.empty())
        return message;
    return "The operation couldn\u2019t be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

} // namespace Platform
