#pragma once
// Scripts the account toolbar runs in the store's page. Outside text (a product id, an
// address) enters them only percent-encoded and as a JSON string literal, so it can never
// change what the script does.

#include <string>
#include <string_view>

// Every byte but the unreserved ones (RFC 3986) as %XX.
std::string VDPercentEncodeComponent(std::string_view text);
// A double-quoted literal that reads back as exactly the text, also inside an HTML script.
std::string VDJavaScriptStringLiteral(std::string_view text);
// window.open of the address as the store's "Review" window (570 by 320).
std::string VDReviewWindowScript(const std::string &address);
// window.open of the address as the store's "Checkout" window (750 by 290).
std::string VDCartWindowScript(const std::string &address);
// The review page of a product from the endpoint table's format ("{}" = the product id).
std::string VDReviewPageAddress(const std::string &format, const std::string &productID);
