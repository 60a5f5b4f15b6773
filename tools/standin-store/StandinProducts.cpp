/*
 * Answers three XML-RPC methods from a fixed product list. The two lookup methods share one
 * handler that searches by product id, and the order method returns the whole list;
 * productRecord() turns a product into a record for all three.
 */
#include "tools/standin-store/StandinProducts.hpp"

#include "Client/Server/VDXMLRPCVocabulary.hpp"

namespace OrvelleStandin {

XmlRpcRecordEntry productRecord(const StandinProduct &product)
{
    XmlRpcRecordEntry entry = XmlRpcRecordEntry::withResult("0");
    entry.record.emplace_back("ProductID", product.productID);
    entry.record.emplace_back("Title", product.title);
    entry.record.emplace_back("AppType", product.appType);
    entry.record.emplace_back("CPUReq", product.cpuReq);
    entry.record.emplace_back("CPUArch", product.cpuArch);
    entry.record.emplace_back("DemoIsFull", product.demoIsFull ? "1" : "0");
    entry.record.emplace_back("IsDemo", product.isDemo ? "1" : "0");
    return entry;
}

void serveProducts(XmlRpcEndpoint &endpoint, std::vector<StandinProduct> products)
{
    // The list is captured by value because the handlers run long after this function has
    // returned. Later changes to the caller's list therefore do not show in the answers.
    auto byID = [products](const Platform::XmlRpcCall &call) -> XmlRpcAnswer {
        // A call without parameters searches for an empty id instead of reading a missing
        // parameter. If ids repeat, the first product in the list wins.
        const std::string productID = call.params.empty() ? std::string() : call.params.front().stringValue();
        for (const StandinProduct &product : products)
            if (product.productID == productID)
                return XmlRpcAnswer::records({productRecord(product)});
        return XmlRpcAnswer::result("-1", "Unknown product");
    };
    endpoint.respond(std::string(VDXMLRPCMethodProductDownloadRecord), byID);
    endpoint.respond(std::string(VDXMLRPCMethodProductDetails), byID);
    // The call's parameters are ignored; an empty catalogue gives an empty list of records.
    endpoint.respond(std::string(VDXMLRPCMethodOrderDetails), [products](const Platform::XmlRpcCall &) {
        std::vector<XmlRpcRecordEntry> entries;
        for (const StandinProduct &product : products)
            entries.push_back(productRecord(product));
        return XmlRpcAnswer::records(entries);
    });
}

} // namespace OrvelleStandin
