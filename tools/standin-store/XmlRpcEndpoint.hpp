#pragma once
// The stand-in store's XML-RPC endpoint: "text/xml" POSTs to the vocabulary's endpoint path,
// a registry of methods (every method of the client's vocabulary answers a success record
// by default), replies in the store's "Record"/"MetaRecord" shape inside one string value,
// and on demand faults, other "result" values, HTTP errors, slow answers and dropped
// connections. Answers may be queued per method to script a sequence (retries).

#include "Platform/Core/Value.hpp"
#include "Platform/Net/XmlRpcCodec.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace OrvelleStandin {

// One entry of a reply: a "Record" (one dictionary) or a "MetaRecord" (a list of them).
struct XmlRpcRecordEntry {
    std::vector<std::pair<std::string, std::string>> record; // when not meta
    std::optional<std::vector<std::vector<std::pair<std::string, std::string>>>> meta;

    static XmlRpcRecordEntry withResult(const std::string &result, const std::string &message = {});
};

struct XmlRpcAnswer {
    int httpStatus = 200;
    std::optional<Platform::XmlRpcFault> fault;
    // The text of the one string value; recordsText() builds the usual one.
    std::string replyText;
    double delaySeconds = 0;
    bool dropConnection = false;

    static XmlRpcAnswer records(const std::vector<XmlRpcRecordEntry> &entries);
    static XmlRpcAnswer result(const std::string &result, const std::string &message = {});
    static XmlRpcAnswer faultWith(std::int64_t code, const std::string &message);
    static XmlRpcAnswer httpError(int status);
    static XmlRpcAnswer dropped();
    // "<Response>" with the entries in order.
    static std::string recordsText(const std::vector<XmlRpcRecordEntry> &entries);
};

// What the endpoint received.
struct XmlRpcReceivedCall {
    std::string method;
    Platform::Array params;
    std::string userAgent;
    std::string contentType;
};

// A product the download-details methods answer for: the file's address (the downloads'
// "/dl/" route), the whole file's MD5 and the name of the folder it installs into.
struct XmlRpcDownloadOffer {
    std::string url;
    std::string checksum;
    std::string installDir;
};

class XmlRpcEndpoint {
  public:
    using Responder = std::function<XmlRpcAnswer(const Platform::XmlRpcCall &)>;

    // Routes the endpoint path of the store.
    explicit XmlRpcEndpoint(StandinStore &store);
    ~XmlRpcEndpoint();
    XmlRpcEndpoint(const XmlRpcEndpoint &) = delete;
    XmlRpcEndpoint &operator=(const XmlRpcEndpoint &) = delete;

    static std::string path();
    std::string url() const;

    // The answer of a method from now on (registers the method).
    void answer(const std::string &method, XmlRpcAnswer answer);
    void respond(const std::string &method, Responder responder);
    // Answers used once each, before the method's standing answer.
    void queue(const std::string &method, std::vector<XmlRpcAnswer> answers);

    // From now on the demo and purchase download-details methods answer for the product as
    // the store does: a demo's "DemoURL"/"DemoChecksum", a purchase's "Purchased" and
    // "FullURL"/"FullChecksum", both with "InstallDir". Other products get a failure result.
    void offerDownload(const std::string &productID, XmlRpcDownloadOffer offer);

    std::vector<XmlRpcReceivedCall> calls() const;
    std::vector<XmlRpcReceivedCall> callsTo(const std::string &method) const;
    void clearCalls();

  private:
    void serve(const StandinRequest &request, StandinConnection &connection);
    XmlRpcAnswer downloadDetails(const Platform::XmlRpcCall &call, bool purchase) const;

    StandinStore &store_;
    mutable std::mutex mutex_;
    std::map<std::string, Responder> methods_;
    std::map<std::string, std::deque<XmlRpcAnswer>> queued_;
    std::vector<XmlRpcReceivedCall> calls_;
    // Read by responders, which run under mutex_.
    mutable std::mutex offersMutex_;
    std::map<std::string, XmlRpcDownloadOffer> offers_;
};

} // namespace OrvelleStandin
