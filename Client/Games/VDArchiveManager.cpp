/*
 * Turns save and delete requests into operations on a queue that runs one at a time. A request
 * first looks up its path in pendingByPath_: waiting writes are cancelled, and a pending removal
 * ends the request there. Otherwise the new operation is recorded in the map and queued, and its
 * completion takes it out again.
 */
#include "Client/Games/VDArchiveManager.hpp"

#include "Client/Games/VDArchiveOperation.hpp"
#include "Client/Games/VDRemoveArchiveOperation.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/NotificationCenter.hpp"

#include <memory>

VDArchiveManager::VDArchiveManager() : queue_("VDArchiveManager")
{
    queue_.setMaxConcurrentOperationCount(1);
    // Only the turns between idle and busy are told: a library's load queues a write per record.
    queue_.setOperationCountChangedHandler([this](std::size_t count) {
        // For counts 0, 1, 2, 1, 0 only the first 1 and the last 0 get past this test, so two
        // notifications are posted.
        if ((count > 0) == toldBusy_)
            return;
        toldBusy_ = count > 0;
        Platform::MainQueue::async(
            [] { Platform::NotificationCenter::defaultCenter().post(VDArchiveQueueBusyChanged); });
    });
}

VDArchiveManager::~VDArchiveManager()
{
    // Detached first, so that count changes from the cancellation below no longer reach the
    // handler.
    queue_.setOperationCountChangedHandler(nullptr);
    queue_.cancelAllOperations();
}

VDArchiveManager &VDArchiveManager::sharedManager()
{
    static auto *manager = new VDArchiveManager; // lives until the process ends
    return *manager;
}

bool VDArchiveManager::cancelArchiveOperationsForFilePath(const std::string &filePath, const std::string &)
{
    std::lock_guard lock(pendingMutex_);
    const auto found = pendingByPath_.find(filePath);
    if (found == pendingByPath_.end())
        return false;
    bool hasRemove = false;
    for (const auto &archive : found->second) {
        if (archive->isFinished())
            continue; // its completion is about to forget it
        // A removal counts whether it waits or runs, and is left alone; a write already running is
        // left to finish too.
        if (dynamic_cast<const VDRemoveArchiveOperation *>(archive.get()))
            hasRemove = true;
        else if (!archive->isExecuting())
            archive->cancel();
    }
    return hasRemove;
}

void VDArchiveManager::enqueue(const std::shared_ptr<VDArchiveOperation> &operation)
{
    // The completion runs once the operation is finished, also when it was cancelled.
    operation->setCompletionBlock([this, raw = operation.get()] { forget(raw); });
    {
        // Recorded before it is queued: the completion may run at once, and would then find
        // nothing to erase and leave the entry behind.
        std::lock_guard lock(pendingMutex_);
        pendingByPath_[operation->filePath()].push_back(operation);
    }
    queue_.addOperation(operation);
}

void VDArchiveManager::forget(const VDArchiveOperation *operation)
{
    std::lock_guard lock(pendingMutex_);
    const auto found = pendingByPath_.find(operation->filePath());
    if (found == pendingByPath_.end())
        return;
    auto &list = found->second;
    // Matched by address, since a path can hold a running write and the one queued after it.
    std::erase_if(list, [operation](const auto &pending) { return pending.get() == operation; });
    if (list.empty())
        pendingByPath_.erase(found);
}

void VDArchiveManager::archiveData(const Platform::Data &data, const std::string &filePath,
                                   const std::optional<std::string> &encryptionKey, const std::string &title)
{
    if (data.empty() || filePath.empty())
        return;
    if (cancelArchiveOperationsForFilePath(filePath, title))
        return;
    enqueue(std::make_shared<VDArchiveOperation>(data, filePath, encryptionKey, title));
}

void VDArchiveManager::removeArchiveForFilePath(const std::string &filePath, const std::string &title)
{
    if (filePath.empty())
        return;
    // A removal already pending serves this request too; the waiting writes are cancelled either
    // way.
    if (cancelArchiveOperationsForFilePath(filePath, title))
        return;
    enqueue(std::make_shared<VDRemoveArchiveOperation>(filePath, title));
}

bool VDArchiveManager::isArchiveInProgress() const
{
    return queue_.operationCount() > 0;
}
