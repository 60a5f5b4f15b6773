/*
 * Fills the current endpoints' address patterns with percent-encoded values. The patterns are
 * looked up on each call, so a change of endpoints takes effect with the next address.
 */
#include "Client/MainWindow/VDClientActionRequest.hpp"

#include "Client/Server/VDEndpoints.hpp"
#include "Platform/Net/URLComponents.hpp"

#include <fmt/format.h>

namespace VDClientActionRequest {

std::string clientActionURL(const std::string &action, const std::string &callback,
                            const std::string &parameter)
{
    using Platform::URLComponents;
    // The pattern is checked at run time: a placeholder without a matching argument makes fmt
    // throw. The order here is action, callback, parameter.
    return fmt::format(fmt::runtime(VDEndpoints::current()->clientAction),
                       URLComponents::percentEncode(action), URLComponents::percentEncode(callback),
                       URLComponents::percentEncode(parameter));
}

std::string applyPurchaseURL(const std::string &productID)
{
    return fmt::format(fmt::runtime(VDEndpoints::current()->applyPurchase),
                       Platform::URLComponents::percentEncode(productID));
}

} // namespace VDClientActionRequest
