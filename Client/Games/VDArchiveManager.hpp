#pragma once
// Saves and deletes archive files off the main thread, one operation at a time in request
// order. A newer write of a file replaces an older one that has not started; a deletion
// once asked for is carried out, and writes asked for while it waits are dropped.

#include "Platform/Core/OperationQueue.hpp"
#include "Platform/Core/Value.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class VDArchiveOperation;

class VDArchiveManager {
public:
    // Posted on the main thread when the manager starts saving after being idle, and when it
    // has saved everything.
    static constexpr const char *VDArchiveQueueBusyChanged = "VDArchiveQueueBusyChanged";

    VDArchiveManager();
    // Cancels what is still queued (the shared manager is never destroyed before exit).
    ~VDArchiveManager();
    VDArchiveManager(const VDArchiveManager &) = delete;
    VDArchiveManager &operator=(const VDArchiveManager &) = delete;

    static VDArchiveManager &sharedManager();

    // Nothing happens for empty bytes or an empty path.
    void archiveData(const Platform::Data &data, const std::string &filePath,
                     const std::optional<std::string> &encryptionKey, const std::string &title);
    void removeArchiveForFilePath(const std::string &filePath, const std::string &title);

    // True while any operation is queued or running (also a cancelled one not yet gone).
    bool isArchiveInProgress() const;

    // Cancels the waiting writes of the path; answers whether a deletion of it is pending.
    bool cancelArchiveOperationsForFilePath(const std::string &filePath, const std::string &title);

    Platform::OperationQueue &queue() { return queue_; }

private:
    void enqueue(const std::shared_ptr<VDArchiveOperation> &operation);
    void forget(const VDArchiveOperation *operation);

    // Unfinished operations by file path, so a request looks only at its own file instead
    // of walking a queue that holds one write per record while a library loads. Declared
    // before the queue: the completions that prune it run while the queue shuts down.
    std::mutex pendingMutex_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<VDArchiveOperation>>> pendingByPath_;
    Platform::OperationQueue queue_;
    // Whether the last change told was to busy; only the queue's count handler touches it.
    bool toldBusy_ = false;
};
