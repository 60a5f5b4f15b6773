#pragma once
// The addresses of the store's client-action page and apply-purchase page, each field
// percent-encoded (a base64 "+" would otherwise arrive as a blank).

#include <string>

namespace VDClientActionRequest {

std::string clientActionURL(const std::string &action, const std::string &callback,
                            const std::string &parameter);
std::string applyPurchaseURL(const std::string &productID);

} // namespace VDClientActionRequest
