// Server data of installed games kept current: demo prices (announcing a sale), available
// updates (announcing them), CPU-compatibility data and badges. Each refresh is one request
// with the comma-joined product ids; the three first have a throttled form.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/GCDUtils.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Server/VDAlertSink.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"

#include "Platform/Core/Clock.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace {

using Games = VDGameManager::Games;

// Asks the server about listed games by product id and writes the answers into their records,
// announcing new sales and updates on the way. Prices, updates and CPU data share one path:
// readySetsPass builds a pass that gathers records and then hands them to an ask method, which
// sends the request. Badges take a delayed path of their own. The throttled forms compare the
// clock with the time that each ask method stores. Answers arrive later, so the callbacks keep the
// games they were asked for and match them again by product id.
std::string productIDList(const Games &games)
{
    std::string list;
    for (const auto &game : games) {
        const std::string productID = game->productID();
        // Records without an id leave no gap: "7", "" and "9" give "7,9". The result is empty when
        // no record has an id, which callers can test before sending.
        if (productID.empty())
            continue;
        if (!list.empty())
            list += ',';
        list += productID;
    }
    return list;
}

// Lets callers read the named entries with at() afterwards, without meeting an absent key.
bool hasKeys(const Platform::Dictionary &record, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (record.find(key) == record.end())
            return false;
    return true;
}

std::int64_t integerOf(const Platform::Value &value)
{
    if (const auto *text = value.string()) {
        try {
            // Reads leading digits and ignores what follows, so "120b" gives 120. Text without a
            // number, or one out of range, throws and becomes 0.
            return std::stoll(*text);
        } catch (...) {
            return 0;
        }
    }
    return value.integerValue();
}

double doubleOf(const Platform::Value &value)
{
    // Prices may come as text or as numbers. Text that does not parse becomes 0, which the sale
    // test in askDemoPricing does not accept as a price.
    if (const auto *text = value.string()) {
        try {
            return std::stod(*text);
        } catch (...) {
            return 0;
        }
    }
    return value.doubleValue();
}

bool boolOf(const Platform::Value &value)
{
    // The match is exact and includes case: "true" counts, "True" does not.
    if (const auto *text = value.string())
        return *text == "1" || *text == "true" || *text == "YES" || *text == "yes" || *text == "Y" || *text == "y";
    return value.boolValue();
}

} // namespace

bool VDGameManager::isWithinWakeWindow() const
{
    return context_.isWithinWakeWindow ? context_.isWithinWakeWindow(wakeWindowSeconds)
                                       : VDIsWithinWakeWindow(wakeWindowSeconds);
}

// Without a client the request is dropped and success is never called, so callers must not rely on
// an answer.
void VDGameManager::sendRequest(const std::string_view &method, Platform::Array params,
                                std::function<void(const Platform::Array &records)> success)
{
    auto client = xmlrpc();
    if (!client)
        return;
    Platform::Dictionary request{{std::string(VDXMLRPCMethodKey), std::string(method)},
                                 {std::string(VDXMLRPCParamsKey), std::move(params)}};
    client->XMLRPCWithDictionary(
        request,
        [alive = alive_, success = std::move(success)](const Platform::HttpResponse &, const Platform::Array &records) {
            // The success callbacks may hold a plain pointer to the manager, so the flag must be
            // tested before they run. It is captured by copy because the manager may no longer
            // exist.
            if (*alive)
                success(records);
        },
        nullptr);
}

void VDGameManager::updateDemoPricing()
{
    runWhole(updateDemoPricingPass());
}

std::optional<VDGameManager::RecordPass> VDGameManager::updateDemoPricingPass()
{
    // Only demos are asked for, which switches the purchase rule off in the classifier. A ready
    // demo that is also tagged as a purchase can therefore arrive here, and askDemoPricing leaves
    // purchased demos out of its list.
    return readySetsPass(false, true, false, &VDGameManager::askDemoPricing);
}

// Gives no pass within the wake window or before the records are audited; nothing is asked then,
// and the stored time stays as it was.
std::optional<VDGameManager::RecordPass> VDGameManager::readySetsPass(bool games, bool demos, bool subs,
                                                                      AskWithRecords ask)
{
    if (isWithinWakeWindow() || !recordsAudited_)
        return std::nullopt;
    struct Sets {
        Games games, demos, subscriptions;
    };
    // Shared because both closures outlive this call: take fills the sets and finish empties them.
    auto sets = std::make_shared<Sets>();
    const auto take = [this, sets, games, demos, subs](std::span<const Game> records) {
        // Appends instead of clearing, so take can be called with one slice of the records after
        // another. The final true keeps unready games and demos out, but the classifier does not
        // apply it to subscriptions.
        appendSetsFrom(records, games ? &sets->games : nullptr, demos ? &sets->demos : nullptr, nullptr,
                       nullptr, subs ? &sets->subscriptions : nullptr, true);
    };
    // Must run after the last take, and only once, since it moves the games out. The order handed
    // on is games, demos, subscriptions.
    const auto finish = [this, sets, ask] {
        Games gathered = std::move(sets->games);
        for (const Games *set : {&sets->demos, &sets->subscriptions})
            gathered.insert(gathered.end(), set->begin(), set->end());
        (this->*ask)(gathered);
    };
    return RecordPass{take, finish};
}

void VDGameManager::askDemoPricing(const Games &demos)
{
    // Returning here leaves the stored time alone, so the throttled form may try again at its next
    // call.
    if (demos.empty())
        return;
    Games asked;
    for (const Game &demo : demos)
        if (!demo->isPurchasedDemo())
            asked.push_back(demo);
    if (const std::string list = productIDList(asked); !list.empty()) {
        sendRequest(VDXMLRPCMethodDemoPricing, Platform::Array{list}, [this, demos](const Platform::Array &records) {
            for (const Platform::Value &value : records) {
                const auto *record = value.dictionary();
                if (!record || !hasKeys(*record, {"ProductID", "RegularPrice", "SalePrice"}))
                    continue;
                const std::string productID = (*record).at("ProductID").stringValue();
                for (const Game &demo : demos) {
                    // Readiness is tested again because the demo's status may have changed while
                    // the request was under way.
                    if (!demo->isProductID(productID) || !demo->isDemoReady())
                        continue;
                    const double sale = doubleOf(record->at("SalePrice"));
                    const double regular = doubleOf(record->at("RegularPrice"));
                    // A sale is announced only when the price differs from the one already held,
                    // so a repeated answer stays quiet. Both prices must be positive, which also
                    // keeps the division below from dividing by zero.
                    if (sale != doubleOf(Platform::Value(demo->salePrice())) && sale > 0 && regular > 0) {
                        // With a regular price of 20 and a sale price of 15 this is 100 - 75, so
                        // 25 percent off.
                        const long discount = std::lround(100.0 - 100.0 * sale / regular);
                        deliverNotification(VDFillAlertFormat(localizedDefault("“%@” is currently on sale (%d%% off)"),
                                                              {demo->title(), std::to_string(discount)}),
                                            demo, "AppNotifyDemoOnSale");
                    }
                    // Comes after the comparison above, which needs the sale price held before
                    // this record. It also runs when nothing was announced.
                    demo->updateWithXMLRPCDictionary(*record);
                    break;
                }
            }
        });
    }
    // Marks the time of asking, not of an answer, so a request that fails also waits out the
    // interval.
    updateDemoPricingTime = clock().now();
}

void VDGameManager::updateSoftware()
{
    runWhole(updateSoftwarePass());
}

std::optional<VDGameManager::RecordPass> VDGameManager::updateSoftwarePass()
{
    return readySetsPass(true, true, false, &VDGameManager::askSoftwareUpdates);
}

void VDGameManager::askSoftwareUpdates(const Games &ready)
{
    if (ready.empty())
        return;
    sendRequest(VDXMLRPCMethodSoftwareUpdates, Platform::Array{productIDList(ready)},
                [this, ready](const Platform::Array &records) {
                    bool updated = false;
                    for (const Platform::Value &value : records) {
                        const auto *record = value.dictionary();
                        if (!record)
                            continue;
                        // Records flagged as self-updating are passed over before their version is
                        // looked at, so they raise no announcement.
                        if (auto self = record->find("SelfUpdating"); self != record->end() && boolOf(self->second))
                            continue;
                        if (!hasKeys(*record, {"ProductID", "VersionInt", "VersionString"}))
                            continue;
                        const std::string productID = record->at("ProductID").stringValue();
                        // The version is kept in two forms: the text is stored and compared for
                        // equality, and the number decides which version is newer.
                        const std::string versionInt = record->at("VersionInt").stringValue();
                        const std::int64_t latest = integerOf(record->at("VersionInt"));
                        for (const Game &game : ready) {
                            if (!game->isReady() || !game->isProductID(productID))
                                continue;
                            // With 120 installed and 125 offered, the first answer stores 125 and
                            // announces it. The next answer with 125 equals the stored update and
                            // stays quiet, while 126 would be announced again.
                            if (integerOf(Platform::Value(game->versionInt())) < latest &&
                                game->updateVersionInt() != versionInt) {
                                game->setUpdateVersionInt(versionInt);
                                game->setUpdateVersionString(record->at("VersionString").stringValue());
                                deliverNotification(
                                    VDFillAlertFormat(localizedDefault("An update to “%@” is now available!"),
                                                      {game->title()}),
                                    game, "AppNotifyGameUpdateReady");
                                updated = true;
                            }
                            // The first ready match settles the record, even when it needed no
                            // update.
                            break;
                        }
                    }
                    // The list is rearranged once after all records, and only if at least one game
                    // gained an update.
                    if (updated)
                        gameController().rearrangeObjects();
                });
    updateSoftwareTime = clock().now();
}

void VDGameManager::updateCPUDisabled()
{
    runWhole(updateCPUDisabledPass());
}

std::optional<VDGameManager::RecordPass> VDGameManager::updateCPUDisabledPass()
{
    return readySetsPass(false, true, true, &VDGameManager::askCPUDisabled);
}

void VDGameManager::askCPUDisabled(const Games &listed)
{
    if (listed.empty())
        return;
    if (const std::string list = productIDList(listed); !list.empty()) {
        sendRequest(VDXMLRPCMethodCPUDisabled, Platform::Array{list}, [listed](const Platform::Array &records) {
            for (const Platform::Value &value : records) {
                const auto *record = value.dictionary();
                if (!record)
                    continue;
                const auto productID = record->find("ProductID");
                if (productID == record->end())
                    continue;
                // There is no early exit: every listed game with this id receives the record. The
                // callback uses only the captured games, not the manager.
                for (const Game &game : listed)
                    if (game->productID() == productID->second.stringValue())
                        game->updateWithXMLRPCDictionary(*record);
            }
        });
    }
    updateCPUDisabledTime = clock().now();
}

void VDGameManager::updateBadges()
{
    Platform::MainQueue::after(badgeRefreshDelay, [this, alive = alive_] {
        // The flag comes first because recordsAudited_ belongs to the manager, which may be gone
        // after the delay. The content is also read only now, so games added during the wait are
        // included.
        if (!*alive || !recordsAudited_)
            return;
        Games content;
        for (const Game &game : gameController().content())
            if (!game->productID().empty() && game->badge().empty())
                content.push_back(game);
        const std::string list = productIDList(content);
        if (list.empty())
            return;
        sendRequest(VDXMLRPCMethodBadges, Platform::Array{list}, [content](const Platform::Array &records) {
            for (const Platform::Value &value : records) {
                const auto *record = value.dictionary();
                if (!record)
                    continue;
                const auto productID = record->find("ProductID");
                const auto badge = record->find("Badge");
                // An answer with an empty id or an empty badge is ignored, leaving the game's
                // present images in place.
                if (productID == record->end() || badge == record->end() || productID->second.stringValue().empty() ||
                    badge->second.stringValue().empty())
                    continue;
                for (const Game &game : content) {
                    if (game->productID() != productID->second.stringValue())
                        continue;
                    game->updateWithXMLRPCDictionary(*record);
                    // The images are dropped once the new badge data is in, so that none made
                    // earlier stays with the record.
                    game->clearBadgeImages();
                    game->setBadgeImage(nullptr);
                    game->setBadgeImageWithBadge(nullptr);
                }
            }
        });
    });
}

// The elapsed time must exceed the interval; exactly equal is still too early. The stored time
// moves only when an ask method gets past its empty test, so a refresh that was turned away does
// not start a new wait.
void VDGameManager::updateDemoPricingAfterTimeHasPassed()
{
    if (clock().now().secondsSince1970 - updateDemoPricingTime.secondsSince1970 > demoPricingRefreshInterval)
        updateDemoPricing();
}

void VDGameManager::updateSoftwareAfterTimeHasPassed()
{
    if (clock().now().secondsSince1970 - updateSoftwareTime.secondsSince1970 > softwareRefreshInterval)
        updateSoftware();
}

// Each kind of refresh has its own stored time and interval, so one running does not hold back the
// others.
void VDGameManager::updateCPUDisabledAfterTimeHasPassed()
{
    if (clock().now().secondsSince1970 - updateCPUDisabledTime.secondsSince1970 > cpuDisabledRefreshInterval)
        updateCPUDisabled();
}
