/*
 * Plays an XML-RPC server whose replies are scripted. The constructor gives each method of the
 * vocabulary a default answer, and later calls replace answers or queue one-time ones. For each
 * POST, serve decodes the call, records it, picks a queued answer, else the method's responder,
 * else a fault, and then acts the answer out. mutex_ guards methods, queues and recorded calls;
 * the offers have a lock of their own because responders read them while mutex_ is held.
 */
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include "Client/Server/VDXMLRPCVocabulary.hpp"

#include <chrono>
#include <pugixml.hpp>
#include <sstream>
#include <thread>

namespace OrvelleStandin {

namespace {

// Each pair becomes a child element named by its first string. Order is kept, and a repeated name
// gives repeated elements.
void appendFields(pugi::xml_node node, const std::vector<std::pair<std::string, std::string>> &fields)
{
    for (const auto &[name, value] : fields)
        node.append_child(name.c_str()).text().set(value.c_str());
}

} // namespace

XmlRpcRecordEntry XmlRpcRecordEntry::withResult(const std::string &result, const std::string &message)
{
    XmlRpcRecordEntry entry;
    // The result comes first; callers add further fields to the returned entry's record, and these
    // follow it.
    entry.record.emplace_back("result", result);
    if (!message.empty())
        entry.record.emplace_back("message", message);
    return entry;
}

std::string XmlRpcAnswer::recordsText(const std::vector<XmlRpcRecordEntry> &entries)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("Response");
    for (const XmlRpcRecordEntry &entry : entries) {
        // Once meta is set, even to an empty list, the entry's record is ignored.
        if (entry.meta) {
            pugi::xml_node meta = root.append_child("MetaRecord");
            for (const auto &item : *entry.meta)
                appendFields(meta.append_child("Item"), item);
        } else {
            appendFields(root.append_child("Record"), entry.record);
        }
    }
    std::ostringstream out;
    // This text travels as a string value inside another XML document, so it carries no
    // declaration of its own and no indentation.
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

XmlRpcAnswer XmlRpcAnswer::records(const std::vector<XmlRpcRecordEntry> &entries)
{
    XmlRpcAnswer answer;
    answer.replyText = recordsText(entries);
    return answer;
}

XmlRpcAnswer XmlRpcAnswer::result(const std::string &result, const std::string &message)
{
    return records({XmlRpcRecordEntry::withResult(result, message)});
}

XmlRpcAnswer XmlRpcAnswer::faultWith(std::int64_t code, const std::string &message)
{
    XmlRpcAnswer answer;
    answer.fault = Platform::XmlRpcFault{code, message};
    return answer;
}

XmlRpcAnswer XmlRpcAnswer::httpError(int status)
{
    XmlRpcAnswer answer;
    // serve sends an error page for a status other than 200; with 200 it would go on to send the
    // empty replyText as a normal response.
    answer.httpStatus = status;
    return answer;
}

XmlRpcAnswer XmlRpcAnswer::dropped()
{
    XmlRpcAnswer answer;
    answer.dropConnection = true;
    return answer;
}

XmlRpcEndpoint::XmlRpcEndpoint(StandinStore &store) : store_(store)
{
    // These defaults must come before the special cases below, which overwrite their entries in
    // methods_.
    for (std::string_view method : VDXMLRPCAllMethods)
        answer(std::string(method), XmlRpcAnswer::result("0"));
    // A signed-in user's wishlist has two games on sale.
    XmlRpcRecordEntry sales = XmlRpcRecordEntry::withResult("0");
    sales.record.emplace_back("NumSales", "2");
    answer(std::string(VDXMLRPCMethodWishlistSales), XmlRpcAnswer::records({sales}));
    respond(std::string(VDXMLRPCMethodDownloadDetails),
            [this](const Platform::XmlRpcCall &call) { return downloadDetails(call, false); });
    respond(std::string(VDXMLRPCMethodPurchaseDownloadDetails),
            [this](const Platform::XmlRpcCall &call) { return downloadDetails(call, true); });
    // Routed last, so that no request can meet a half-filled registry.
    store_.handle(
        "POST", path(), PathMatch::Exact,
        [this](const StandinRequest &request, StandinConnection &connection) { serve(request, connection); });
}

XmlRpcEndpoint::~XmlRpcEndpoint()
{
    store_.unroute("POST", path(), PathMatch::Exact);
}

std::string XmlRpcEndpoint::path()
{
    return "/" + std::string(VDXMLRPCEndpointPath);
}

std::string XmlRpcEndpoint::url() const
{
    return store_.url(path());
}

void XmlRpcEndpoint::answer(const std::string &method, XmlRpcAnswer answer)
{
    // The lambda keeps its own copy and returns it for every call until the method is registered
    // anew. Answers still queued for the method go first.
    respond(method, [answer](const Platform::XmlRpcCall &) { return answer; });
}

void XmlRpcEndpoint::respond(const std::string &method, Responder responder)
{
    // Responders run inside serve with mutex_ held, so a responder must not call this, queue,
    // calls or clearCalls: the mutex is not recursive and would be locked twice.
    std::lock_guard lock(mutex_);
    methods_[method] = std::move(responder);
}

void XmlRpcEndpoint::queue(const std::string &method, std::vector<XmlRpcAnswer> answers)
{
    std::lock_guard lock(mutex_);
    auto &pending = queued_[method];
    // Appends to what is still waiting: queueing a and b, then c, hands out a, b, c. The method
    // need not be registered, since serve looks at the queues first.
    pending.insert(pending.end(), answers.begin(), answers.end());
}

void XmlRpcEndpoint::offerDownload(const std::string &productID, XmlRpcDownloadOffer offer)
{
    std::lock_guard lock(offersMutex_);
    offers_[productID] = std::move(offer);
}

XmlRpcAnswer XmlRpcEndpoint::downloadDetails(const Platform::XmlRpcCall &call, bool purchase) const
{
    // A demo asks with [product id, ""], a purchase with [user id, product id].
    const std::size_t index = purchase ? 1 : 0;
    // A call with too few parameters is looked up under an empty product id instead of failing
    // here.
    const std::string productID = index < call.params.size() ? call.params[index].stringValue() : std::string();
    std::optional<XmlRpcDownloadOffer> offer;
    {
        // The offer is copied out so that the lock ends before the reply is built. The lock order
        // is mutex_, then offersMutex_; offerDownload takes only the second, so the two cannot
        // block each other.
        std::lock_guard lock(offersMutex_);
        if (auto found = offers_.find(productID); found != offers_.end())
            offer = found->second;
    }
    // An unknown product is a normal response whose record holds result 101, not an XML-RPC fault.
    if (!offer)
        return XmlRpcAnswer::result("101", "No download for product " + productID);
    XmlRpcRecordEntry entry = XmlRpcRecordEntry::withResult("0");
    if (purchase) {
        entry.record.insert(entry.record.end(), {{"Purchased", "1"},
                                                 {"DemoIsFull", "0"},
                                                 {"FullURL", offer->url},
                                                 {"FullChecksum", offer->checksum},
                                                 {"InstallDir", offer->installDir}});
    } else {
        entry.record.insert(entry.record.end(), {{"DemoURL", offer->url},
                                                 {"DemoChecksum", offer->checksum},
                                                 {"InstallDir", offer->installDir}});
    }
    return XmlRpcAnswer::records({entry});
}

std::vector<XmlRpcReceivedCall> XmlRpcEndpoint::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<XmlRpcReceivedCall> XmlRpcEndpoint::callsTo(const std::string &method) const
{
    std::vector<XmlRpcReceivedCall> matching;
    // Filters the snapshot that calls() returns. That call takes mutex_, so it must not be locked
    // here as well.
    for (auto &call : calls())
        if (call.method == method)
            matching.push_back(call);
    return matching;
}

void XmlRpcEndpoint::clearCalls()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void XmlRpcEndpoint::serve(const StandinRequest &request, StandinConnection &connection)
{
    const std::string contentType = request.header("Content-Type").value_or("");
    // A prefix test, so "text/xml; charset=utf-8" passes while "application/xml" or a missing
    // header gets 415. Requests refused here or by the decoder below do not appear in calls().
    if (contentType.rfind("text/xml", 0) != 0) {
        connection.send(StandinResponse::text("XML-RPC wants text/xml\n", 415));
        return;
    }
    auto call = Platform::XmlRpcCodec::decodeCall(request.body);
    if (!call) {
        connection.send(StandinResponse::withContentType(
            "text/xml", Platform::XmlRpcCodec::encodeFault(-32700, call.error().message)));
        return;
    }

    XmlRpcAnswer answer;
    {
        // Recording and choosing share one lock, so queued answers go out in the same order as the
        // calls appear in calls_.
        std::lock_guard lock(mutex_);
        calls_.push_back(
            {call->method, call->params, request.header("User-Agent").value_or(""), contentType});
        // A used-up queue stays in the map as an empty deque, hence the second test before
        // front().
        if (auto pending = queued_.find(call->method); pending != queued_.end() && !pending->second.empty()) {
            answer = pending->second.front();
            pending->second.pop_front();
        } else if (auto method = methods_.find(call->method); method != methods_.end()) {
            Responder responder = method->second;
            answer = responder(*call);
        } else {
            answer = XmlRpcAnswer::faultWith(-32601, "Unknown method " + call->method);
        }
    }

    // Sleeps after mutex_ is released, so a slow answer does not hold up other calls. The delay
    // also comes before a drop or an HTTP error.
    if (answer.delaySeconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(answer.delaySeconds));
    // The checks set the precedence: a drop beats an HTTP status, a status beats a fault, and a
    // fault beats replyText.
    if (answer.dropConnection) {
        connection.drop();
        return;
    }
    if (answer.httpStatus != 200) {
        connection.send(StandinResponse::text("error\n", answer.httpStatus));
        return;
    }
    const std::string body =
        answer.fault ? Platform::XmlRpcCodec::encodeFault(answer.fault->code, answer.fault->message)
                     : Platform::XmlRpcCodec::encodeResponse(Platform::Value(answer.replyText));
    connection.send(StandinResponse::withContentType("text/xml", body));
}

} // namespace OrvelleStandin
