#pragma once
// Base of every per-game background job: it carries the game, a weakly held delegate and
// an optional completion selector, and delivers one result array on the main thread.

#include "Client/Install/VDOperationDelegate.hpp"
#include "Platform/Core/Operation.hpp"

#include <memory>
#include <mutex>
#include <string>

class VDOperation : public Platform::Operation {
public:
    VDOperation(std::shared_ptr<VDInstallGame> game, std::weak_ptr<VDOperationDelegate> delegate,
                std::string completion);
    VDOperation(std::shared_ptr<VDInstallGame> game, std::weak_ptr<VDOperationDelegate> delegate);

    std::shared_ptr<VDInstallGame> game() const;
    void setGame(std::shared_ptr<VDInstallGame> game);
    std::shared_ptr<VDOperationDelegate> delegate() const;
    void setDelegate(std::weak_ptr<VDOperationDelegate> delegate);
    std::string completion() const;
    void setCompletion(std::string selector);

protected:
    // Unless cancelled: queues the delegate's fixed selector with the result on the main
    // thread, when the delegate still exists and implements it then.
    void deliverToSelector(const std::string &selector, VDOperationResult result) const;
    // Unless cancelled and only with a completion selector: the same for that selector.
    void deliverToCompletion(VDOperationResult result) const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<VDInstallGame> game_;
    std::weak_ptr<VDOperationDelegate> delegate_;
    std::string completion_;
};
