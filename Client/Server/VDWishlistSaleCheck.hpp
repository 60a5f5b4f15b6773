#pragma once
// While somebody is signed in, asks the store now and then how many games of the user's
// wishlist are on sale (at most once every 3 hours, also across runs), shows a short notice
// when some are and tells the sidebar every count ("VDWishlistOnSale"). The user manager's
// wishlist timer hooks start and cancel it. The account toolbar and the main window plug in
// through the configuration; without them the check sends nothing.

#include "Client/Foundation/GCDUtils.hpp"
#include "Platform/Core/Clock.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Core/Value.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

inline constexpr const char *VDWishlistOnSaleNotification = "VDWishlistOnSale";
inline constexpr const char *VDAppNotifyWishlistOnSaleKey = "AppNotifyWishlistOnSale";
inline constexpr const char *VDWishlistSalesCheckDateKey = "WishlistSalesCheckDate";

class VDWishlistSaleCheck : public std::enable_shared_from_this<VDWishlistSaleCheck> {
  public:
    using RecordsHandler = std::function<void(const Platform::Array &records)>;

    struct Configuration {
        // The signed-in user's id, none while signed out. Default: the shared user manager.
        std::function<std::optional<std::string>()> signedInUser;
        // The main window is active and no modal window is over it. Default: never.
        std::function<bool()> mainWindowIsFree;
        // Sends the request; the handler runs on the main thread for an answer with records
        // only. Default: the shared XML-RPC client.
        std::function<void(const Platform::Dictionary &request, RecordsHandler handler)> send;
        // The toolbar's sale notice: shown with its text, closed later.
        std::function<void(const std::string &message)> showSale;
        std::function<void()> closeSale;
        Platform::Clock *clock = nullptr;                           // default: the system's
        Platform::UserDefaults *defaults = nullptr;                 // default: the standard ones
        Platform::NotificationCenter *notificationCenter = nullptr; // default: the default centre
        double firstInterval = 30;
        double laterInterval = 600;
        double closeDelay = 8;
    };

    static std::shared_ptr<VDWishlistSaleCheck> create(Configuration configuration);
    // The application's one check; the main window and the toolbar complete its configuration.
    static const std::shared_ptr<VDWishlistSaleCheck> &shared();

    void setMainWindowIsFree(std::function<bool()> test)
    {
        configuration_.mainWindowIsFree = std::move(test);
    }
    void setSaleDisplay(std::function<void(const std::string &)> show, std::function<void()> close)
    {
        configuration_.showSale = std::move(show);
        configuration_.closeSale = std::move(close);
    }

    // Sign-in: the timer, when none runs. Sign-out: no timer.
    void start();
    void cancel();
    bool isRunning() const;

    // One firing's work on the main thread: asks the store when every condition holds.
    void checkForWishlistSales();
    void answerReceived(const Platform::Array &records);

    // "1 game on sale!" or "%@ games on sale!" with the store's text.
    static std::string saleMessage(const std::string &numSales);

  private:
    explicit VDWishlistSaleCheck(Configuration configuration);
    Platform::Clock &clock() const;
    Platform::UserDefaults &defaults() const;

    VDTimer timer() const;

    Configuration configuration_;
    // Written on the main thread, read by the timer's own handler on its worker.
    mutable std::mutex timerMutex_;
    VDTimer timer_;
    std::uint64_t closeGeneration_ = 0;
};
