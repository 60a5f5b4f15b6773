#pragma once
// The one client of the store's XML-RPC endpoint. A caller describes a call as a request
// dictionary (VDXMLRPCMethodKey, optional VDXMLRPCParamsKey and VDXMLRPCSingletonKey) and
// hands in a success and a failure block; the client POSTs the call with retries, turns the
// reply into records and calls at most one block, on the main thread. It owns the online
// flags and follows the network's reachability: while the network is unreachable replies are
// held back, and once the launch has gone online it switches to offline and back, posting
// "VDXMLRPCClientOffline" / "VDXMLRPCClientOnline"; a store that answers nothing does the same
// until it answers again (its watch says when it is asked). All operations: main thread.

#include "Client/Server/VDAlertSink.hpp"
#include "Client/Server/VDStoreWatch.hpp"
#include "Platform/Core/Value.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Net/Reachability.hpp"
#include "Platform/Net/RetryPolicy.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Store calls and store pages may be used now; nothing is sent while it is false.
extern std::atomic<bool> VDNetworkOnline;
// The launch went online; only then does reachability switch VDNetworkOnline.
extern std::atomic<bool> VDNetworkOnlineAllowed;

inline constexpr const char *VDXMLRPCClientOfflineNotification = "VDXMLRPCClientOffline";
inline constexpr const char *VDXMLRPCClientOnlineNotification = "VDXMLRPCClientOnline";

class VDXMLRPCClient : public std::enable_shared_from_this<VDXMLRPCClient> {
  public:
    // The finished HTTP exchange ("task"), the records (never empty).
    using SuccessBlock =
        std::function<void(const Platform::HttpResponse &task, const Platform::Array &records)>;
    // The finished exchange, an error (always none from this client), the first record or none.
    using FailureBlock =
        std::function<void(const Platform::HttpResponse &task, const std::optional<Platform::Error> &error,
                           const std::optional<Platform::Dictionary> &record)>;

    struct Configuration {
        // The endpoint address, read for each request; default: the endpoint table's.
        std::function<std::string()> endpoint;
        // The user agent, copied for each request; default: the long user agent.
        std::function<std::string()> userAgent;
        // Default: a client of its own on the process's cookie jar.
        std::shared_ptr<Platform::HttpClient> http;
        Platform::RetryPolicy retryPolicy = Platform::RetryPolicy::standard();
        // Default: the system's network monitor.
        std::unique_ptr<Platform::Reachability> reachability;
        // Default: alerts are only logged.
        VDAlertSink alerts;
        double timeout = 30;
        // When the store is asked whether it is there: its clock and waits (the question and
        // what its answers do are the client's own).
        VDStoreWatch::Configuration storeWatch;
    };

    static std::shared_ptr<VDXMLRPCClient> create(Configuration configuration);
    ~VDXMLRPCClient();

    // The shared client, created with the default configuration on first use.
    static std::shared_ptr<VDXMLRPCClient> sharedClient();
    // Replaces (or, with null, drops) the shared client; for the application's set-up and tests.
    static void setSharedClient(std::shared_ptr<VDXMLRPCClient> client);

    void XMLRPCWithDictionary(const Platform::Dictionary &request, SuccessBlock success,
                              FailureBlock failure);
    // False when refused by the singleton rule (nothing sent, no block); true when sent or
    // skipped as offline. Only a request actually sent is marked.
    bool XMLRPCWithSingletonDictionary(const Platform::Dictionary &request, SuccessBlock success,
                                       FailureBlock failure);
    // The sender behind both; the retry count and the two objects are accepted and not used.
    void XMLRPCWithDictionary(const Platform::Dictionary &request, std::int64_t retryCount,
                              SuccessBlock success, FailureBlock failure, const Platform::Value &failParam1,
                              const Platform::Value &failParam2);

    // The HTTP request of a call (body: the XML-RPC method call document).
    Platform::HttpRequest XMLRPCRequestWithDictionary(const Platform::Dictionary &request) const;
    // Records of a reply text, or none when it does not parse (after the parse-error alert).
    std::optional<Platform::Array> parseWithData(const std::string &text);

    bool allowSingletonDictionary(const Platform::Dictionary &request);
    void addSingletonDictionary(const Platform::Dictionary &request);
    void removeSingletonDictionary(const Platform::Dictionary &request);
    std::vector<Platform::Dictionary> singletonDictionaries() const;

    // Drops the replies held back while suspended; HTTP exchanges under way run to their end.
    void cancelAllOperations();
    // Holds replies back (the flag has no effect).
    void suspendNetworkOperations(bool flag);
    void resumeNetworkOperations();

    bool reachable() const { return reachable_; }
    bool isSuspended() const { return suspended_; }

    // The store answered nothing at all (a page or a call found no server at its address):
    // offline, as when the network is lost, until the address answers again; it is asked
    // again after a few seconds, then less and less often.
    void storeUnreachable(const std::string &address);
    // The store answered a request (a page, a call), whatever it said: online again if it
    // was lost, and not asked for a quiet minute.
    void storeAnswered();
    bool storeLost() const { return storeLost_; }
    // From the launch's going online: the address is asked whether a server is there (a HEAD
    // request) after a quiet minute while the window shows, so that a store gone while
    // nothing is loaded shows as offline all the same. Main thread; later calls change the
    // address.
    void watchStore(const std::string &address);
    // Whether the main window is on the screen: nothing is asked while it is not.
    void setWindowShown(bool shown);
    // The person asked for a store page: a store gone is asked at once whether it is back.
    void storeWanted();
    const VDStoreWatch &storeWatch() const { return *storeWatch_; }

  private:
    struct Call;

    explicit VDXMLRPCClient(Configuration configuration);
    void startMonitoring();
    void reachabilityChanged(Platform::Reachability::Status status);
    void attempt(const std::shared_ptr<Call> &call);
    void delivered(const std::shared_ptr<Call> &call, const Platform::HttpResult &result);
    void finished(const std::shared_ptr<Call> &call, const Platform::HttpResult &result);
    void handleReply(const std::shared_ptr<Call> &call, const Platform::HttpResponse &response);
    void transportFailure(const std::shared_ptr<Call> &call);
    void drainHeld();
    // What a finished exchange with the store says of it.
    void noteStoreTransport(const Platform::HttpResult &result);
    // A HEAD request to the watched address; `done` learns (on the main thread) what came back.
    void askStore(std::function<void(VDStoreWatch::Answer)> done);
    void alert(VDAlertRequest request);

    Configuration configuration_;
    bool reachable_ = true;
    bool suspended_ = false;
    bool storeLost_ = false;
    std::string watchedStore_;
    std::unique_ptr<VDStoreWatch> storeWatch_;
    std::deque<std::pair<std::shared_ptr<Call>, Platform::HttpResult>> held_;

    mutable std::mutex singletonMutex_;
    std::vector<Platform::Dictionary> singletons_;
};
