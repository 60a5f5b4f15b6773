#pragma once
// The helper's local HTTP endpoint: the store's pages, opened in the user's browser, ask it
// for the installed client's version, to start the client, and to install products. Only
// requests from the store's two origins get those answers; everything else is a static file
// of the document root.

#include "Platform/Core/Value.hpp"
#include "Platform/Net/LocalHttpServer.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class OVLLocalServer {
  public:
    static constexpr std::uint16_t defaultPort = 11155;
    static constexpr std::size_t maximumProductIDs = 50;
    static constexpr std::size_t maximumProductIDDigits = 20;

    struct Settings {
        std::uint16_t port = defaultPort;
        std::string documentRoot;
        std::vector<std::string> acceptedOrigins;          // exact, lower case
        std::string watchedVersion;                        // the client's short version; "" unknown
        std::function<void(std::uint16_t port)> listening; // told once the port is open
    };
    // Writes a hand-off file, then asks for the client ("LaunchClient").
    using HandOff = std::function<void(const Platform::Dictionary &entries, const std::string &kind)>;
    using LaunchClient = std::function<void()>;

    OVLLocalServer(Settings settings, HandOff handOff, LaunchClient launchClient);

    // Serves until `running` turns false and its waiters are told (running.notify_all()); 1
    // when it could not listen, else 0.
    int OVLRunLocalServer(const std::atomic<bool> &running);
    // For callers that manage the loop themselves (tests).
    bool start(Platform::Error *error = nullptr);
    void stop();
    std::uint16_t port() const { return server_.port(); }

    // The value of the first header named exactly "Origin" among the first 40, stopping at
    // an empty name; lower-cased.
    static std::optional<std::string> OVLRequestOrigin(const Platform::LocalHttpRequest &request);
    // 1 "/version.html", 2 "/launch.html", 3 "/installgame.html", 0 anything else.
    static int OVLLocalPageKind(const std::string &path);
    // The product ids of the last "pid=" part, split at "%2C": each 1 to 20 decimal digits,
    // the first 50 of them.
    static std::vector<std::string> productIDs(const std::string &query);
    // Status line, "Server" line and the CORS head of the three pages, ending in the blank line.
    static std::string replyHead(const std::string &origin);
    static std::string versionPage(const std::string &version);

  private:
    bool OVLHandleLocalRequest(int kind, const Platform::LocalHttpRequest &request, Platform::LocalHttpReply &reply);

    Settings settings_;
    HandOff handOff_;
    LaunchClient launchClient_;
    Platform::LocalHttpServer server_;
};
