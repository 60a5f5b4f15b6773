#pragma once
// The user session: which store user last signed in on this machine and which demo and
// purchased game were played last, kept in the private file "Session.ovl" of the Identity
// folder; and the usage reports to the store: the session metrics every three hours and a
// report after every game launch. Both reports go without callbacks; nothing is sent while
// offline. Main thread only.

#include "Client/Server/VDPlayedGame.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

inline constexpr const char *VDUserSessionFileName = "Session.ovl";
inline constexpr double VDSessionMetricsInterval = 10'800;

// Sends one request dictionary through the XML-RPC client without callbacks.
using VDXMLRPCSender = std::function<void(const Platform::Dictionary &request)>;
// The shared XML-RPC client's sender.
VDXMLRPCSender VDDefaultXMLRPCSender();

class VDUserSession : public std::enable_shared_from_this<VDUserSession> {
  public:
    // A repeating timer: first fire after firstDelay, then every interval seconds; the
    // answer cancels it.
    using RepeatingScheduler =
        std::function<std::function<void()>(double firstDelay, double interval, std::function<void()> fire)>;

    struct Configuration {
        // Default: the identity folders' Identity folder.
        std::function<std::filesystem::path()> folder;
        // Ready games and ready demos of the library; default: none yet (0, 0).
        std::function<std::pair<std::uint64_t, std::uint64_t>()> sessionGamesCount;
        VDXMLRPCSender send;
        // Default: the main loop's delayed calls (repeating).
        RepeatingScheduler scheduler;
    };

    // The shared session, loaded from "Session.ovl" or new; made on first call.
    static std::shared_ptr<VDUserSession> userSession();
    // The configuration the shared session (and sessions loaded later) use; drops the shared
    // session (set-up and tests).
    static void configure(Configuration configuration);
    // A session loaded the way userSession loads it, not shared (tests).
    static std::shared_ptr<VDUserSession> load(Configuration configuration);

    ~VDUserSession();

    std::optional<std::string> lastUserID() const;
    std::optional<std::string> lastPlayedDemoPID() const;
    std::optional<std::string> lastPlayedPurchasePID() const;

    void setLastPlayed(const VDPlayedGame &game);
    void logMetrics();
    void scheduleRepeatingTimer();
    void onUserLogin(const Platform::Notification &notification);
    void archive();

    Platform::Dictionary encodeWithCoder() const;
    bool initWithCoder(const Platform::Value &archive);

  private:
    explicit VDUserSession(Configuration configuration);
    void start();

    Configuration configuration_;
    mutable std::mutex mutex_;
    std::optional<std::string> lastUserID_;
    std::optional<std::string> lastPlayedDemoPID_;
    std::optional<std::string> lastPlayedPurchasePID_;
    std::function<void()> cancelTimer_;
    Platform::ScopedObserver loginObserver_;
};

// Reports a launched game: product id, bundle id (" " when empty), "1" for a ready demo
// else "0", "0", "0"; or for a local game linked to an account game its linked id, bundle
// id, "0", "0", "1"; nothing for a game with neither.
void VDReportGameLaunch(const VDPlayedGame &game, const VDXMLRPCSender &send = VDDefaultXMLRPCSender());
