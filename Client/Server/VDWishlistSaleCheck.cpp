/*
 * Asks the store from a timer how many wishlist games are on sale and passes the count on. A
 * firing waits on the timer's worker, then runs checkForWishlistSales on the main thread; the
 * reply comes back through the configured sender into answerReceived, which shows the notice,
 * posts the count and stores the date. That stored date spaces the questions, so a request without
 * a usable answer leaves the next firing free to ask again. The closures hold the check weakly, so
 * it can go away while work is pending.
 */
#include "Client/Server/VDWishlistSaleCheck.hpp"

#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"

#include <atomic>
#include <cctype>

namespace {

constexpr double checkSpacing = 3 * 3600;
constexpr double wakeWindow = 15;

// Only the first timer of a run slows down after its first firing.
std::atomic<int> rearmed{0};

std::optional<std::string> sharedSignedInUser()
{
    auto *manager = VDUserManager::sharedManager();
    if (!manager || !manager->isLoggedIn())
        return std::nullopt;
    return manager->userID();
}

// The failure block is null, so a failed request or an empty reply ends without reaching the
// handler. The client then shows its own alert when an error record carries a message.
void sendThroughSharedClient(const Platform::Dictionary &request, VDWishlistSaleCheck::RecordsHandler handler)
{
    VDXMLRPCClient::sharedClient()->XMLRPCWithDictionary(
        request,
        [handler = std::move(handler)](const Platform::HttpResponse &, const Platform::Array &records) {
            handler(records);
        },
        nullptr);
}

} // namespace

// The check must be owned by a shared_ptr before use, because start and checkForWishlistSales call
// weak_from_this. The private constructor rules out make_shared.
std::shared_ptr<VDWishlistSaleCheck> VDWishlistSaleCheck::create(Configuration configuration)
{
    return std::shared_ptr<VDWishlistSaleCheck>(new VDWishlistSaleCheck(std::move(configuration)));
}

const std::shared_ptr<VDWishlistSaleCheck> &VDWishlistSaleCheck::shared()
{
    static const auto check = create({});
    return check;
}

// Fills in only the user lookup and the sender. The window test and the sale display may stay
// empty and are tested where they are used. Clock, defaults and centre are borrowed pointers that
// must outlive the check.
VDWishlistSaleCheck::VDWishlistSaleCheck(Configuration configuration)
    : configuration_(std::move(configuration))
{
    if (!configuration_.signedInUser)
        configuration_.signedInUser = sharedSignedInUser;
    if (!configuration_.send)
        configuration_.send = sendThroughSharedClient;
}

Platform::Clock &VDWishlistSaleCheck::clock() const
{
    return configuration_.clock ? *configuration_.clock : Platform::Clock::system();
}

Platform::UserDefaults &VDWishlistSaleCheck::defaults() const
{
    return configuration_.defaults ? *configuration_.defaults
                                   : Platform::UserDefaults::standardUserDefaults();
}

VDTimer VDWishlistSaleCheck::timer() const
{
    std::lock_guard lock(timerMutex_);
    return timer_;
}

bool VDWishlistSaleCheck::isRunning() const
{
    return timer() != nullptr;
}

void VDWishlistSaleCheck::start()
{
    if (timer())
        return;
    std::weak_ptr<VDWishlistSaleCheck> weak = weak_from_this();
    const double later = configuration_.laterInterval;
    auto made = VDTimerCreate(
        true, false, {},
        [weak, later] {
            auto check = weak.lock();
            if (!check)
                return;
            auto timer = check->timer();
            // The strong reference is dropped before the wait, so a sleeping worker does not keep
            // the check alive.
            check.reset();
            VDWaitAfterWake(wakeWindow);
            Platform::MainQueue::async([weak] {
                if (auto alive = weak.lock())
                    alive->checkForWishlistSales();
            });
            // The flag is shared by the whole process: the first timer goes from firstInterval to
            // laterInterval (30 to 600 seconds by default), while one made after a new sign-in
            // keeps firstInterval.
            if (rearmed.exchange(1) == 0 && timer)
                VDTimerReschedule(timer, true, false, later, 30);
        },
        configuration_.firstInterval, 30);
    std::lock_guard lock(timerMutex_);
    timer_ = std::move(made);
}

// Takes the timer out under the lock and cancels it outside. A check already queued on the main
// thread still runs, but stops at the user test once nobody is signed in.
void VDWishlistSaleCheck::cancel()
{
    VDTimer timer;
    {
        std::lock_guard lock(timerMutex_);
        timer.swap(timer_);
    }
    if (timer)
        VDTimerCancel(timer);
}

void VDWishlistSaleCheck::checkForWishlistSales()
{
    const auto user = configuration_.signedInUser ? configuration_.signedInUser() : std::nullopt;
    if (!user || user->empty())
        return;
    if (!defaults().boolForKey(VDAppNotifyWishlistOnSaleKey))
        return;
    if (!configuration_.mainWindowIsFree || !configuration_.mainWindowIsFree())
        return;
    // The limit is inclusive: with a last answer at 1,000,000, a firing at 1,010,800 still returns
    // and one at 1,010,801 asks. A missing date lets the request through.
    if (const auto last = defaults().objectForKey(VDWishlistSalesCheckDateKey).date();
        last && last->secondsSince1970 + checkSpacing >= clock().now().secondsSince1970)
        return;
    const Platform::Dictionary request{
        {std::string(VDXMLRPCMethodKey), Platform::Value(VDXMLRPCMethodWishlistSales)},
        {std::string(VDXMLRPCParamsKey), Platform::Value(Platform::Array{Platform::Value(*user)})}};
    std::weak_ptr<VDWishlistSaleCheck> weak = weak_from_this();
    configuration_.send(request, [weak](const Platform::Array &records) {
        if (auto check = weak.lock())
            check->answerReceived(records);
    });
}

// Compares text, not a number: "1" takes the singular, "5" gives "5 games on sale!". A translation
// without "%@" is returned unchanged.
std::string VDWishlistSaleCheck::saleMessage(const std::string &numSales)
{
    if (numSales == "1")
        return Platform::localizedString("1 game on sale!");
    auto format = Platform::localizedString("%@ games on sale!");
    if (const auto mark = format.find("%@"); mark != std::string::npos)
        format.replace(mark, 2, numSales);
    return format;
}

void VDWishlistSaleCheck::answerReceived(const Platform::Array &records)
{
    const auto *first = records.empty() ? nullptr : records.front().dictionary();
    if (!first)
        return;
    const auto found = first->find("NumSales");
    // No count is no answer: nothing told, and the next firing asks again.
    if (found == first->end() || found->second.stringValue().empty())
        return;
    const auto numSales = found->second.stringValue();
    if (found->second.integerValue() > 0 && configuration_.showSale) {
        // With closeDelay 8, a notice at second 0 and another at second 5 give generations 1 and
        // 2; the close due at 8 finds 2 and does nothing, the one due at 13 closes.
        configuration_.showSale(saleMessage(numSales));
        // A later answer restarts the close.
        const auto generation = ++closeGeneration_;
        std::weak_ptr<VDWishlistSaleCheck> weak = weak_from_this();
        Platform::MainQueue::after(configuration_.closeDelay, [weak, generation] {
            auto check = weak.lock();
            if (check && check->closeGeneration_ == generation && check->configuration_.closeSale)
                check->configuration_.closeSale();
        });
    }
    auto &center = configuration_.notificationCenter ? *configuration_.notificationCenter
                                                     : Platform::NotificationCenter::defaultCenter();
    // Posted for a count of "0" too, so observers can clear an earlier number. The count travels
    // as text under the notification's own name.
    center.post(VDWishlistOnSaleNotification, nullptr,
                Platform::Dictionary{{VDWishlistOnSaleNotification, Platform::Value(numSales)}});
    defaults().setObject(Platform::Value(clock().now()), VDWishlistSalesCheckDateKey);
}
