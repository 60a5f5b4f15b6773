// The account's purchases kept in step with the library: every purchases reply becomes a set
// of account entries that refreshes matching entries, marks purchases that left the account
// as returned, replaces old account entries and adds the rest.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"

#include "Platform/Core/Clock.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <algorithm>

namespace {

using Game = VDGameManager::Game;
using Games = VDGameManager::Games;

// Compares handles, not contents. It shifts elements, so the loops that call it run over a copy of
// the set.
void erase(Games &set, const Game &game)
{
    set.erase(std::remove(set.begin(), set.end(), game), set.end());
}

// Text that doesn't start with a number, or is out of range, gives 0. As 0 is neither positive nor
// negative, such a product ID is never marked as returned.
std::int64_t integerOf(const std::string &text)
{
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        return static_cast<std::int64_t>(value);
    } catch (...) {
        return 0;
    }
}

// A purchase's product id with a returned marking undone.
std::string unmarkedProductID(const VDGame &game)
{
    const std::string productID = game.productID();
    if (!game.isTaggedWithReturned())
        return productID;
    const std::int64_t value = integerOf(productID);
    return value < 0 ? std::to_string(-value) : productID;
}

// Turns "123" into "-123". It must not run twice on one entry: "--123" reads as 0, and
// undoReturned could no longer restore it. markReturnedPurchases therefore calls it only for
// positive IDs.
void markReturned(VDGame &game)
{
    game.addTag("returned");
    game.setProductID("-" + game.productID());
}

void undoReturned(VDGame &game)
{
    game.removeTag("returned");
    if (const std::int64_t value = integerOf(game.productID()); value < 0)
        game.setProductID(std::to_string(-value));
}

} // namespace

// Requests the account's purchases and merges the reply. It does nothing during the wake window,
// before the records have been audited, or without a signed-in user.
void VDGameManager::updateClouds()
{
    if (isWithinWakeWindow() || !recordsAudited_)
        return;
    const auto userID = signedInUserID();
    if (!userID)
        return;
    sendRequest(VDXMLRPCMethodAccountPurchases, Platform::Array{*userID}, [this](const Platform::Array &records) {
        Games newClouds;
        std::map<std::string, std::string> purchases;
        const std::string user = signedInUserID().value_or("");
        for (const Platform::Value &value : records) {
            const auto *record = value.dictionary();
            // A record that names no product (a bare status record) is no purchase.
            if (!record || (*record).count("ProductID") == 0 || record->at("ProductID").stringValue().empty())
                continue;
            Game entry = VDGame::createWithXMLRPCDictionary(*record);
            // New entries are purchases and cloud entries at once, which is why
            // playWithProductDict tests the cloud tag first.
            for (const char *tag : {"all", "purchase", "cloud"})
                entry->addTag(tag);
            entry->setUserID(user);
            newClouds.push_back(entry);
            const std::string productID = entry->productID(), orderID = entry->orderID();
            if (!productID.empty() && !orderID.empty())
                purchases[productID] = orderID;
        }
        addCloudSetToContent(std::move(newClouds), true);
        // Replaced as a whole, so products no longer listed drop out. isAccountPurchase answers
        // from this map.
        accountPurchases = std::move(purchases);
        gameController().rearrangeObjects();
    });
    // Stamped when the request is sent, not when it is answered, so a failed request also waits
    // out the interval. The early returns above leave the old time.
    updateCloudsTime = clock().now();
}

void VDGameManager::updateCloudsAfterTimeHasPassed()
{
    if (clock().now().secondsSince1970 - updateCloudsTime.secondsSince1970 > cloudsRefreshInterval)
        updateClouds();
}

// Merges fresh records in passes, each removing what it has matched from newClouds; whatever is
// left at the end is added as new entries.
void VDGameManager::addCloudSetToContent(Games newClouds, bool shouldSave)
{
    auditCloudLinks();
    auditClouds();
    // An empty reply ends here, so it never marks purchases as returned or deletes account
    // entries.
    if (newClouds.empty())
        return;
    Games purchases, demos, locals, clouds;
    setsFromContent(&purchases, &demos, &locals, &clouds, nullptr, false);
    // Must come before the update passes: they remove matched records from newClouds, and their
    // purchases would then look as if they were no longer listed.
    if (shouldSave)
        markReturnedPurchases(purchases, newClouds);
    // Purchases take their fresh record before old cloud entries do, and entries with an order ID
    // before those without one.
    updateAndDiscardSet(purchases, newClouds);
    updateAndDiscardSet(clouds, newClouds);
    updateAndDiscardNoOIDSet(purchases, newClouds);
    updateAndDiscardNoOIDSet(clouds, newClouds);
    updateDemos(demos, newClouds);
    // What is left are old entries without a fresh record; those of another account were taken out
    // of the set by updateAndDiscardSet and so survive.
    if (!clouds.empty())
        gameController().obliterateGames(clouds);
    for (const Game &entry : newClouds) {
        gameController().addGameToContent(entry);
        // The "linked" tag isn't part of a fresh entry, so it is set again from the link kept on
        // the local game.
        for (const Game &local : locals)
            if (!entry->productID().empty() && local->localCloudLinkedProductID() == entry->productID())
                entry->addTag("linked");
        if (shouldSave)
            entry->encryptAndArchive();
    }
    if (!gameController().content().empty())
        gameController().rearrangeObjects();
    if (!newClouds.empty())
        Platform::MainQueue::async([this, alive = alive_] {
            if (*alive)
                gameController().rearrangeObjects();
        });
}

// Product and order must both match. If the account lists product 123 under order B, a purchase of
// 123 under order A is marked as returned. Entries of other users, or without one, are left alone,
// and so are unlisted ones without an order ID.
void VDGameManager::markReturnedPurchases(Games &purchases, Games &newClouds)
{
    const auto user = signedInUserID();
    if (!user)
        return;
    for (const Game &purchase : Games(purchases)) {
        if (purchase->userID().empty() || purchase->userID() != *user)
            continue;
        const std::string productID = unmarkedProductID(*purchase);
        const std::string orderID = purchase->orderID();
        bool sameOrder = false;
        for (const Game &entry : newClouds) {
            if (entry->productID() == productID && entry->orderID() == orderID) {
                sameOrder = true;
                break;
            }
        }
        // A purchase that is listed again under its own order loses an earlier returned mark.
        if (sameOrder) {
            if (purchase->isTaggedWithReturned())
                undoReturned(*purchase);
        } else if (!orderID.empty() && integerOf(purchase->productID()) > 0) {
            // Not listed, or listed only under another order.
            markReturned(*purchase);
        }
    }
}

void VDGameManager::updateAndDiscardSet(Games &set, Games &newClouds)
{
    const auto user = signedInUserID();
    for (const Game &entry : Games(set)) {
        if (user && !entry->userID().empty() && entry->userID() != *user) {
            erase(set, entry); // another account's entry: neither updated nor deleted
            continue;
        }
        // Left for updateAndDiscardNoOIDSet, which runs afterwards.
        if (entry->orderID().empty())
            continue;
        for (const Game &fresh : Games(newClouds)) {
            // The order IDs needn't be equal; a match by product is enough, provided both sides
            // have one.
            if (!entry->isProductID(fresh->productID()) || fresh->orderID().empty())
                continue;
            entry->updateWithCloudGame(*fresh);
            // Both sides are removed: the entry so that it isn't deleted as outdated, the record
            // so that it isn't added a second time.
            erase(set, entry);
            erase(newClouds, fresh);
            break;
        }
    }
}

// Second pass, for entries without an order ID; the fresh record may have one or not. It doesn't
// test the account, because the first pass has already removed other users' entries from the set.
void VDGameManager::updateAndDiscardNoOIDSet(Games &set, Games &newClouds)
{
    for (const Game &entry : Games(set)) {
        if (!entry->orderID().empty())
            continue;
        for (const Game &fresh : Games(newClouds)) {
            if (!entry->isProductID(fresh->productID()))
                continue;
            entry->updateWithCloudGame(*fresh);
            erase(set, entry);
            erase(newClouds, fresh);
            break;
        }
    }
}

// A demo in the library stands for its purchase: the fresh record is dropped and a ready demo gets
// the purchased mark, which applyPurchaseForDemo requires. Pre-orders are skipped and stay in
// newClouds, so they are added as entries of their own.
void VDGameManager::updateDemos(Games &demos, Games &newClouds)
{
    for (const Game &fresh : Games(newClouds)) {
        if (fresh->isPreOrder())
            continue;
        bool hasDemo = false;
        for (const Game &demo : demos) {
            if (!demo->isProductID(fresh->productID()))
                continue;
            hasDemo = true;
            if (demo->isDemoReady()) {
                demo->setIsPurchasedDemo(true);
                demo->setIsInstallReady(fresh->isInstallReady());
            }
        }
        if (hasDemo)
            erase(newClouds, fresh);
    }
}

// Deletes a cloud entry when a purchase with the same product and order exists; the purchase is
// the one kept. Duplicates are collected first and deleted together after the loops.
void VDGameManager::auditClouds()
{
    Games purchases, clouds;
    setsFromContent(&purchases, nullptr, nullptr, &clouds, nullptr, false);
    if (purchases.empty() || clouds.empty())
        return;
    Games duplicates;
    for (const Game &cloud : clouds)
        for (const Game &purchase : purchases)
            if (purchase->productID() == cloud->productID() && purchase->orderID() == cloud->orderID()) {
                duplicates.push_back(cloud);
                break;
            }
    if (!duplicates.empty())
        gameController().obliterateGames(duplicates);
}

// The order must match as well as the product, so a copy bought under another order doesn't count.
// The answer is false while signed out or while no purchases list is stored.
bool VDGameManager::isAccountPurchase(const Game &game) const
{
    if (!game || !isLoggedIn() || !accountPurchases)
        return false;
    const auto found = accountPurchases->find(game->productID());
    return found != accountPurchases->end() && found->second == game->orderID();
}
