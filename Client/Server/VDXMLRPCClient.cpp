/*
 * Sends request dictionaries to the store as XML-RPC calls and hands the records of the reply to
 * the caller's blocks. A call goes through attempt, delivered and finished, which retries it,
 * gives it up or passes it to handleReply. Two gates act on the way: VDNetworkOnline drops new
 * requests, and suspended_ parks finished transfers in held_ until the client resumes. Network
 * reachability and the store watch both work these gates, and the client resumes only when neither
 * objects. Singleton marks keep an equal request from being sent twice and must be released on
 * each path that ends a call.
 */
#include "Client/Server/VDXMLRPCClient.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDLongUserAgent.hpp"
#include "Client/Server/VDXMLRPCReplyParser.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Net/HttpError.hpp"
#include "Platform/Net/NetworkMonitorReachability.hpp"
#include "Platform/Net/XmlRpcCodec.hpp"

#include <algorithm>

// Starts false, so requests are dropped until it is set. While VDNetworkOnlineAllowed is false,
// suspending and resuming leave this flag alone and post no notification.
std::atomic<bool> VDNetworkOnline{false};
std::atomic<bool> VDNetworkOnlineAllowed{false};

namespace {

const std::string methodKey(VDXMLRPCMethodKey);
const std::string paramsKey(VDXMLRPCParamsKey);
const std::string singletonKey(VDXMLRPCSingletonKey);

// Seconds a question to the store may take before it counts as no answer.
constexpr double storeQuestionSeconds = 10;

// Holds the shared client. Setting it to null makes the next sharedClient call create one with the
// default configuration.
std::shared_ptr<VDXMLRPCClient> &sharedSlot()
{
    static std::shared_ptr<VDXMLRPCClient> shared;
    return shared;
}

// Only the presence of the key counts; its value is not looked at.
bool hasSingletonMark(const Platform::Dictionary &request)
{
    return Platform::find(request, singletonKey) != nullptr;
}

// A transport failure that says no server is at the address: a refused connection or a name
// that does not resolve. A reply slow or cut on its way is the call's to try again, and says
// nothing of the store being gone.
bool foundNoServer(const Platform::HttpResult &result)
{
    namespace Code = Platform::HttpErrorCode;
    if (!result.error)
        return false;
    const auto code = result.error->code;
    return code == Code::CannotConnectToHost || code == Code::CannotFindHost;
}

std::string methodOf(const Platform::Dictionary &request)
{
    const Platform::Value *method = Platform::find(request, methodKey);
    return method ? method->stringValue() : std::string();
}

} // namespace

// One request through all its attempts. The original dictionary is kept because releasing the
// singleton mark compares against it; http is built once, so a retry goes to the same address with
// the same body.
struct VDXMLRPCClient::Call {
    Platform::Dictionary request;
    std::string method;
    Platform::HttpRequest http;
    SuccessBlock success;
    FailureBlock failure;
    int retriesDone = 0;
};

// Replaces the parts left empty. The endpoint and user agent are functions, so a later change
// reaches new requests; the agent is also read again for a retry.
VDXMLRPCClient::VDXMLRPCClient(Configuration configuration) : configuration_(std::move(configuration))
{
    if (!configuration_.endpoint)
        configuration_.endpoint = [] { return VDEndpoints::current()->xmlrpc; };
    if (!configuration_.userAgent)
        configuration_.userAgent = [] { return VDLongUserAgent::shared().copy(); };
    if (!configuration_.http)
        configuration_.http = std::make_shared<Platform::HttpClient>();
    if (!configuration_.reachability)
        configuration_.reachability = std::make_unique<Platform::NetworkMonitorReachability>();
}

std::shared_ptr<VDXMLRPCClient> VDXMLRPCClient::create(Configuration configuration)
{
    // Monitoring starts after construction because weak_from_this yields nothing until a
    // shared_ptr owns the client.
    std::shared_ptr<VDXMLRPCClient> client(new VDXMLRPCClient(std::move(configuration)));
    client->startMonitoring();
    return client;
}

VDXMLRPCClient::~VDXMLRPCClient()
{
    if (configuration_.reachability)
        configuration_.reachability->stop();
}

std::shared_ptr<VDXMLRPCClient> VDXMLRPCClient::sharedClient()
{
    auto &shared = sharedSlot();
    if (!shared)
        shared = create({});
    return shared;
}

void VDXMLRPCClient::setSharedClient(std::shared_ptr<VDXMLRPCClient> client)
{
    sharedSlot() = std::move(client);
}

// Connects the store watch and reachability to this client through weak references. The watch must
// exist before reachability starts, since reachabilityChanged uses it without a test.
void VDXMLRPCClient::startMonitoring()
{
    std::weak_ptr<VDXMLRPCClient> weak = weak_from_this();
    VDStoreWatch::Configuration watch = configuration_.storeWatch;
    watch.ask = [weak](std::function<void(VDStoreWatch::Answer)> done) {
        if (auto self = weak.lock())
            self->askStore(std::move(done));
    };
    watch.answered = [weak] {
        if (auto self = weak.lock())
            self->storeAnswered();
    };
    watch.noServer = [weak] {
        if (auto self = weak.lock())
            self->storeUnreachable(self->watchedStore_);
    };
    storeWatch_ = std::make_unique<VDStoreWatch>(std::move(watch));
    configuration_.reachability->start([weak](Platform::Reachability::Status status) {
        if (auto self = weak.lock())
            self->reachabilityChanged(status);
    });
}

// An undetermined status is treated as reachable, so doubt about the network does not take the
// client offline. reachable_ is remembered for storeAnswered, which may find the store back while
// the network is still reported as gone.
void VDXMLRPCClient::reachabilityChanged(Platform::Reachability::Status status)
{
    switch (status) {
    case Platform::Reachability::Status::NotReachable:
        VDLog(VDLogLevelInfo, "Reachability: Bad!");
        reachable_ = false;
        storeWatch_->setNetworkReachable(false);
        suspendNetworkOperations(true);
        return;
    case Platform::Reachability::Status::Reachable:
    case Platform::Reachability::Status::Undetermined:
        VDLog(VDLogLevelInfo, "Reachability: Good!");
        reachable_ = true;
        storeWatch_->setNetworkReachable(true);
        // A store found gone before stays offline until it answers: it is asked soon.
        if (!storeLost_)
            resumeNetworkOperations();
        return;
    }
    VDLog(VDLogLevelInfo, "Reachability: unknown");
}

void VDXMLRPCClient::XMLRPCWithDictionary(const Platform::Dictionary &request, SuccessBlock success,
                                          FailureBlock failure)
{
    XMLRPCWithDictionary(request, 3, std::move(success), std::move(failure), {}, {});
}

// Returns false only when an equal marked request is still in flight. True does not promise a
// send: offline, the request is dropped and neither block runs. Equality covers the whole
// dictionary, so the same method with other parameters passes.
bool VDXMLRPCClient::XMLRPCWithSingletonDictionary(const Platform::Dictionary &request, SuccessBlock success,
                                                   FailureBlock failure)
{
    if (!allowSingletonDictionary(request)) {
        VDLog(VDLogLevelInfo, "VDXMLRPCClient blocking request due to Singleton!\ndict = {}",
              VDOutside(VDXMLRPCReplyParser::describe(Platform::Value(request))));
        return false;
    }
    // A request that is not sent is not marked: nothing would ever release the mark.
    if (!VDNetworkOnline)
        return true;
    // The mark is set before the send so that the end of the call finds it to remove.
    addSingletonDictionary(request);
    XMLRPCWithDictionary(request, 3, std::move(success), std::move(failure), {}, {});
    return true;
}

// Offline, the request is dropped silently: no block runs and nothing is queued for later.
// Otherwise configuration_.retryPolicy decides how often it is tried again.
void VDXMLRPCClient::XMLRPCWithDictionary(const Platform::Dictionary &request, std::int64_t,
                                          SuccessBlock success, FailureBlock failure, const Platform::Value &,
                                          const Platform::Value &)
{
    if (!VDNetworkOnline)
        return;
    auto call = std::make_shared<Call>();
    call->request = request;
    call->method = methodOf(request);
    call->http = XMLRPCRequestWithDictionary(request);
    call->success = std::move(success);
    call->failure = std::move(failure);
    attempt(call);
}

// Parameters given as an array are sent as they are, a single value becomes a list of one, and a
// missing key gives an empty list: "42" is sent as one parameter. The user agent is left to
// attempt.
Platform::HttpRequest VDXMLRPCClient::XMLRPCRequestWithDictionary(const Platform::Dictionary &request) const
{
    Platform::Array params;
    if (const Platform::Value *given = Platform::find(request, paramsKey)) {
        if (const Platform::Array *list = given->array())
            params = *list;
        else
            params.push_back(*given);
    }
    Platform::HttpRequest http(Platform::HttpMethod::Post, configuration_.endpoint());
    http.headers.set("Content-Type", "text/xml");
    http.headers.set("Accept", "text/xml");
    http.body = Platform::XmlRpcCodec::encodeCall(methodOf(request), params);
    http.timeout = configuration_.timeout;
    return http;
}

// Used for the first try and for retries. The completion keeps the call alive but not the client;
// if the client is gone by then, the result is dropped and no block runs.
void VDXMLRPCClient::attempt(const std::shared_ptr<Call> &call)
{
    Platform::HttpRequest http = call->http;
    // A copy of the current agent for this request, taken under its lock.
    http.headers.set("User-Agent", configuration_.userAgent());
    std::weak_ptr<VDXMLRPCClient> weak = weak_from_this();
    Platform::HttpTaskHandlers handlers;
    handlers.onComplete = [weak, call](const Platform::HttpResult &result) {
        if (auto self = weak.lock()) {
            // Must come before delivered, because it can change suspended_. A refused connection
            // to a watched store may suspend the client first, so that failure is held and its
            // retry is decided only after the client resumes.
            self->noteStoreTransport(result);
            self->delivered(call, result);
        }
    };
    configuration_.http->start(http, std::move(handlers));
}

// Failures are held as well as replies, so while suspended no block runs and no new retry is
// scheduled from here.
void VDXMLRPCClient::delivered(const std::shared_ptr<Call> &call, const Platform::HttpResult &result)
{
    if (suspended_) {
        held_.emplace_back(call, result);
        return;
    }
    finished(call, result);
}

// A reply with a non-success status goes to the retry policy just like a transport error. The
// singleton mark stays set between attempts, since the call is not over.
void VDXMLRPCClient::finished(const std::shared_ptr<Call> &call, const Platform::HttpResult &result)
{
    if (result.ok() && result.response.isSuccessStatus()) {
        handleReply(call, result.response);
        return;
    }
    // The policy is asked about the coming retry, counted from 1. If it grants a delay for 1, 2
    // and 3 but none for 4, the call is sent four times in all before transportFailure ends it.
    const auto delay = configuration_.retryPolicy.delayBeforeRetry(call->retriesDone + 1, result);
    if (!delay) {
        transportFailure(call);
        return;
    }
    ++call->retriesDone;
    std::weak_ptr<VDXMLRPCClient> weak = weak_from_this();
    Platform::MainQueue::after(*delay, [weak, call] {
        if (auto self = weak.lock())
            self->attempt(call);
    });
}

// The reply is wrapped twice: the XML-RPC response holds a string, and that string is itself XML
// with the records. A server fault ends the call with an alert and runs neither block.
void VDXMLRPCClient::handleReply(const std::shared_ptr<Call> &call, const Platform::HttpResponse &response)
{
    std::optional<Platform::Array> records;
    auto decoded = Platform::XmlRpcCodec::decodeResponse(response.body);
    if (decoded && decoded->fault) {
        const auto &fault = *decoded->fault;
        VDLog(VDLogLevelError, "{} Fault {}", call->method, fault.code);
        alert(VDMakeAlertRequest("Connection Error", "Error %d occurred while connecting to the Server (%@)",
                                 {std::to_string(fault.code), fault.message}, VDAlertStyle::Warning));
        removeSingletonDictionary(call->request);
        return;
    }
    if (decoded && decoded->value.isString())
        records = parseWithData(*decoded->value.string());

    // Reached for an undecodable response, a value that is not a string, a parse failure or an
    // empty list. The failure block gets no record in these cases, which tells them apart from an
    // error the store reported in a dictionary.
    if (!records || records->empty()) {
        VDLog(VDLogLevelError, "{} No response array\n{}", call->method,
              VDOutside(VDXMLRPCReplyParser::describe(Platform::Value(call->request))));
        if (call->failure)
            call->failure(response, std::nullopt, std::nullopt);
    } else {
        const Platform::Value &first = records->front();
        // The first record's code decides for the whole reply; on success the block receives all
        // records, the first included.
        const std::int32_t result = VDXMLRPCReplyParser::resultCode(first);
        if (VDXMLRPCReplyParser::isSuccessResult(result)) {
            if (call->success) {
                VDLog(VDLogLevelDebug, "{}", call->method);
                call->success(response, *records);
            }
        } else {
            VDLog(VDLogLevelError, "{} Error {}", call->method, result);
            const Platform::Value &message = first["message"];
            // The user is alerted here only when the caller gave no failure block. A caller with
            // one gets the record, message included, and has to report it.
            if (!message.isNull() && !call->failure)
                alert(VDMakeAlertRequest(
                    "Connection Error", "Error %d occurred while connecting to the Server (%@)",
                    {std::to_string(result), message.stringValue()}, VDAlertStyle::Warning));
            if (call->failure) {
                std::optional<Platform::Dictionary> record;
                if (const Platform::Dictionary *dictionary = first.dictionary())
                    record = *dictionary;
                call->failure(response, std::nullopt, record);
            }
        }
    }
    // Released after the blocks have run, so a block that sends the same singleton request again
    // from inside is still refused.
    removeSingletonDictionary(call->request);
}

// The end of a call whose retries are used up: it is logged and its mark released, but neither
// block runs and no alert appears.
void VDXMLRPCClient::transportFailure(const std::shared_ptr<Call> &call)
{
    VDLog(VDLogLevelError, "{} Failure", call->method);
    removeSingletonDictionary(call->request);
}

// Shows the parse alert itself and returns nothing; handleReply then still runs the failure block
// for the same reply.
std::optional<Platform::Array> VDXMLRPCClient::parseWithData(const std::string &text)
{
    auto parsed = VDXMLRPCReplyParser::parse(text);
    if (auto *failure = std::get_if<VDXMLRPCReplyParser::ParseFailure>(&parsed)) {
        VDLog(VDLogLevelError, "An error occurred while parsing the XML data (code = {})", failure->code);
        alert(VDMakeAlertRequest("Connection Parse Error",
                                 "Error %d occurred while processing data from the Server.",
                                 {std::to_string(failure->code)}, VDAlertStyle::Warning));
        return std::nullopt;
    }
    return std::get<Platform::Array>(std::move(parsed));
}

// Requests without the mark pass. The lock is released before the alert because the alert handler
// is outside code that may call back into the client, and the mutex is not recursive.
bool VDXMLRPCClient::allowSingletonDictionary(const Platform::Dictionary &request)
{
    if (!hasSingletonMark(request))
        return true;
    bool inFlight = false;
    {
        std::lock_guard lock(singletonMutex_);
        inFlight = std::find(singletons_.begin(), singletons_.end(), request) != singletons_.end();
    }
    if (inFlight)
        alert(VDMakeAlertRequest("The download server is being contacted. Please wait.", " ", {},
                                 VDAlertStyle::Informational));
    return !inFlight;
}

// Does not look for duplicates; allowSingletonDictionary has to be asked first.
void VDXMLRPCClient::addSingletonDictionary(const Platform::Dictionary &request)
{
    if (!hasSingletonMark(request))
        return;
    std::lock_guard lock(singletonMutex_);
    singletons_.push_back(request);
}

// Removes one equal entry. An unmarked request or one no longer listed changes nothing, so a
// second release does no harm.
void VDXMLRPCClient::removeSingletonDictionary(const Platform::Dictionary &request)
{
    if (!hasSingletonMark(request))
        return;
    std::lock_guard lock(singletonMutex_);
    if (auto found = std::find(singletons_.begin(), singletons_.end(), request); found != singletons_.end())
        singletons_.erase(found);
}

std::vector<Platform::Dictionary> VDXMLRPCClient::singletonDictionaries() const
{
    std::lock_guard lock(singletonMutex_);
    return singletons_;
}

// Drops only the replies held during a suspension, without running their blocks. Requests on the
// wire and retries waiting for their delay carry on.
void VDXMLRPCClient::cancelAllOperations()
{
    VDLog(VDLogLevelInfo, "Cancel All Operations");
    auto dropped = std::move(held_);
    held_.clear();
    // The dropped replies will never be handled: release their marks now.
    for (const auto &[call, result] : dropped)
        removeSingletonDictionary(call->request);
}

// Holding replies works even when VDNetworkOnlineAllowed is false; only the flag and the
// notification depend on it. The flag changes first, so observers already find the client offline.
void VDXMLRPCClient::suspendNetworkOperations(bool)
{
    VDLog(VDLogLevelInfo, "suspendNetworkOperations");
    suspended_ = true;
    if (VDNetworkOnlineAllowed) {
        VDNetworkOnline = false;
        Platform::NotificationCenter::defaultCenter().post(VDXMLRPCClientOfflineNotification);
    }
}

void VDXMLRPCClient::resumeNetworkOperations()
{
    VDLog(VDLogLevelInfo, "resumeNetworkOperations");
    suspended_ = false;
    if (!held_.empty()) {
        std::weak_ptr<VDXMLRPCClient> weak = weak_from_this();
        // Held replies are handled from the main queue rather than inside the caller. A new
        // suspension may come first, which is why drainHeld tests suspended_ again.
        Platform::MainQueue::async([weak] {
            if (auto self = weak.lock())
                self->drainHeld();
        });
    }
    if (VDNetworkOnlineAllowed) {
        VDNetworkOnline = true;
        Platform::NotificationCenter::defaultCenter().post(VDXMLRPCClientOnlineNotification);
    }
}

// Does nothing when the store is already known lost or the client is offline for another reason,
// so the offline notification is not repeated. Without a watched address the given one is adopted,
// because askStore needs one to ask.
void VDXMLRPCClient::storeUnreachable(const std::string &address)
{
    if (storeLost_ || !VDNetworkOnlineAllowed || !VDNetworkOnline)
        return;
    VDLog(VDLogLevelInfo, "The store does not answer at {}: offline until it does", address);
    storeLost_ = true;
    if (watchedStore_.empty())
        watchedStore_ = address;
    suspendNetworkOperations(true);
    storeWatch_->lost();
}

// Clears the loss even while the network is reported gone. In that case nothing resumes here;
// reachabilityChanged does it later, as storeLost_ no longer holds it back.
void VDXMLRPCClient::storeAnswered()
{
    storeWatch_->heard();
    if (!storeLost_)
        return;
    VDLog(VDLogLevelInfo, "The store answers again");
    storeLost_ = false;
    if (reachable_)
        resumeNetworkOperations();
}

// An empty address starts no watch and also keeps noteStoreTransport from declaring the store
// lost.
void VDXMLRPCClient::watchStore(const std::string &address)
{
    watchedStore_ = address;
    if (!address.empty())
        storeWatch_->start();
}

void VDXMLRPCClient::setWindowShown(bool shown)
{
    storeWatch_->setWindowShown(shown);
}

void VDXMLRPCClient::storeWanted()
{
    storeWatch_->wanted();
}

// Any completed exchange counts as the store being there, even one with an error status such as
// 503. Errors other than a missing server, a timeout for instance, change nothing.
void VDXMLRPCClient::noteStoreTransport(const Platform::HttpResult &result)
{
    if (result.ok())
        storeAnswered();
    else if (foundNoServer(result) && !watchedStore_.empty())
        storeUnreachable(watchedStore_);
}

// Goes straight to the HTTP client, past both gates, so the store can be asked while the client is
// offline. The answer is handed over on the main queue.
void VDXMLRPCClient::askStore(std::function<void(VDStoreWatch::Answer)> done)
{
    // Any answer at all, whatever its status, is the store there; a HEAD request of its base
    // address asks for no page, and a server that keeps the connection open takes it on that.
    Platform::HttpRequest question(Platform::HttpMethod::Head, watchedStore_);
    question.timeout = storeQuestionSeconds;
    question.idleTimeout = storeQuestionSeconds;
    // A redirect is already an answer, so following it would only add a request.
    question.followRedirects = false;
    question.headers.set("User-Agent", configuration_.userAgent());
    Platform::HttpTaskHandlers handlers;
    handlers.onComplete = [done = std::move(done)](const Platform::HttpResult &result) {
        const auto answer = result.ok()               ? VDStoreWatch::Answer::Answered
                            : foundNoServer(result) ? VDStoreWatch::Answer::NoServer
                                                    : VDStoreWatch::Answer::Unclear;
        Platform::MainQueue::async([done, answer] { done(answer); });
    };
    configuration_.http->start(question, std::move(handlers));
}

// Handles held results in order of arrival. Each is taken out before finished runs, because the
// blocks may suspend the client or call cancelAllOperations; the loop condition then sees the
// change.
void VDXMLRPCClient::drainHeld()
{
    while (!suspended_ && !held_.empty()) {
        auto [call, result] = std::move(held_.front());
        held_.pop_front();
        finished(call, result);
    }
}

// Without a configured alert handler the text goes to the log as a warning and nothing is shown.
void VDXMLRPCClient::alert(VDAlertRequest request)
{
    if (configuration_.alerts)
        configuration_.alerts(request);
    else
        VDLog(VDLogLevelWarning, "Alert: {} — {}", VDOutside(request.title), VDOutside(request.message));
}
