/*
 * Connects the category tree to the application's folders, store address and game list, and feeds
 * it the store's overrides. The configuration's callbacks look up the game list when they are
 * called, not when they are made. Override requests and the repeating timer hold the tree weakly,
 * so neither keeps it alive, and each step checks that it still exists before going on.
 */
#include "Client/LibraryViews/Sidebar/VDWiredCategoryTree.hpp"

#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/ResourceFolder.hpp"

VDCategoryTree::Configuration VDWiredCategoryTreeConfiguration()
{
    VDCategoryTree::Configuration configuration;
    configuration.shippedTree = Platform::ResourceFolder::path() / "Categories.plist";
    // Without a custom directory the path is empty.
    configuration.customFolder =
        VDConfigurationManager::sharedManager().customDirectory().value_or(std::string());
    configuration.storeBase = VDEndpoints::current()->storeBase;
    // With no shared list at the time of the call, nothing is validated.
    configuration.validateCustomTags = [](const std::vector<std::string> &tags) {
        if (auto *list = VDGameArrayController::sharedController())
            for (const auto &game : list->content())
                game->validateCustomTags(tags);
    };
    configuration.removeDeletedCategoryTag = [](const std::string &tag) {
        if (auto *list = VDGameArrayController::sharedController())
            list->removeDeletedCategoryTag(tag);
    };
    return configuration;
}

void VDCheckForCategoryOverrides(const std::weak_ptr<VDCategoryTree> &tree, std::function<void()> changed)
{
    Platform::Dictionary request{
        {std::string(VDXMLRPCMethodKey), Platform::Value(VDXMLRPCMethodCategoryOverrides)}};
    VDXMLRPCClient::sharedClient()->XMLRPCWithDictionary(
        request,
        [tree, changed](const Platform::HttpResponse &, const Platform::Array &records) {
            // The lock keeps the tree alive until the records are handed over and changed has run.
            auto held = tree.lock();
            if (!held)
                return;
            VDCategoryOverrides overrides;
            // Records that are no dictionary, or have no "Type" key, are dropped; the rest keep
            // the reply's order.
            for (const auto &record : records)
                // A bare result record is no override.
                if (auto dictionary = VDCategoryDictionaryFromValue(record);
                    dictionary && dictionary->count("Type"))
                    overrides.push_back(std::move(*dictionary));
            // An empty list is handed over too; changed runs only if the tree reports a
            // difference.
            if (held->overridesReceived(overrides) && changed)
                changed();
        },
        nullptr);
}

VDTimer VDStartCategoryOverrideTimer(const std::weak_ptr<VDCategoryTree> &tree, double intervalSeconds,
                                     std::function<void()> changed)
{
    return VDTimerCreate(
        true, false, {},
        [tree, changed] {
            // Checked before the wait, so a tree already gone costs none.
            if (tree.expired())
                return;
            VDWaitAfterWake(15);
            // The request is made on the main queue, after the wait. The tree may have gone in
            // between, hence the second check.
            Platform::MainQueue::async([tree, changed] {
                if (!tree.expired())
                    VDCheckForCategoryOverrides(tree, changed);
            });
        },
        intervalSeconds, 30);
}
