#include "Client/Games/VDArchiveManager.hpp"

#include "Client/Games/VDArchiveOperation.hpp"
#include "Client/Games/VDRemoveArchiveOperation.hpp"

#include <memory>

VDArchiveManager::VDArchiveManager() : queue_("VDArchiveManager")
{
    queue_.setMaxConcurrentOperationCount(1);
}

VDArchiveManager::~VDArchiveManager()
{
    queue_.cancelAllOperations();
}

VDArchiveManager &VDArchiveManager::sharedManager()
{
    static auto *manager = new VDArchiveManager; // lives until the process ends
    return *manager;
}

bool VDArchiveManager::cancelArchiveOperationsForFilePath(const std::string &filePath, const std::string &)
{
    bool hasRemove = false;
    for (const auto &operation : queue_.operations()) {
        auto archive = std::dynamic_pointer_cast<VDArchiveOperation>(operation);
        if (!archive || archive->filePath() != filePath)
            continue;
        if (std::dynamic_pointer_cast<VDRemoveArchiveOperation>(archive))
            hasRemove = true;
        else if (!archive->isExecuting() && !archive->isFinished())
            archive->cancel();
    }
    return hasRemove;
}

void VDArchiveManager::archiveData(const Platform::Data &data, const std::string &filePath,
                                   const std::optional<std::string> &encryptionKey, const std::string &title)
{
    if (data.empty() || filePath.empty())
        return;
    if (cancelArchiveOperationsForFilePath(filePath, title))
        return;
    queue_.addOperation(std::make_shared<VDArchiveOperation>(data, filePath, encryptionKey, title));
}

void VDArchiveManager::removeArchiveForFilePath(const std::string &filePath, const std::string &title)
{
    if (filePath.empty())
        return;
    if (cancelArchiveOperationsForFilePath(filePath, title))
        return;
    queue_.addOperation(std::make_shared<VDRemoveArchiveOperation>(filePath, title));
}

bool VDArchiveManager::isArchiveInProgress() const
{
    return queue_.operationCount() > 0;
}
