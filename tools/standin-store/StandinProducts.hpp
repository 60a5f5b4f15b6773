#pragma once
// A small product catalogue answering the acquisition methods of the XML-RPC endpoint: the
// product download record, the order details (every product of the catalogue) and the
// product details. Records say whether they describe a demo with "IsDemo" ("1" or "0"),
// which server records have no other way to say.

#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <string>
#include <vector>

namespace OrvelleStandin {

struct StandinProduct {
    std::string productID;
    std::string title;
    bool isDemo = false;
    bool demoIsFull = false;
    std::string appType = "A";
    std::string cpuReq;
    std::string cpuArch;
};

// The server record of a product.
XmlRpcRecordEntry productRecord(const StandinProduct &product);

// Answers the three methods from the catalogue; an unknown product id answers result -1.
void serveProducts(XmlRpcEndpoint &endpoint, std::vector<StandinProduct> products);

} // namespace OrvelleStandin
