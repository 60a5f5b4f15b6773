/*
 * Extracts an archive on a detached worker thread and posts the outcome to the main queue. The
 * worker holds the shared state rather than the object, so it runs on even when the handle
 * returned by start is dropped; two atomic flags are the whole link between it and the handle.
 */
#include "Client/Install/VDArchiveUnpack.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/System/ArchiveExtractor.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

std::shared_ptr<VDArchiveUnpack> VDArchiveUnpack::start(const std::string &archivePath,
                                                        const std::string &destination, Completion completion)
{
    auto unpack = std::make_shared<VDArchiveUnpack>();
    std::thread([state = unpack->state_, archivePath, destination, completion = std::move(completion)] {
        Platform::useAlternateSignalStack();
        std::optional<Platform::Error> error;
        std::error_code code;
        fs::create_directories(destination, code);
        if (code)
            error = Platform::Error{"VDArchiveUnpack", code.value(), code.message(), {}};
        else
            error =
                Platform::ArchiveExtractor::extract(archivePath, destination, {0, &state->cancelled, true});
        // Tested before the error is looked at, so a cancelled unpack posts no answer, whatever
        // extract returned. The archive goes before finished is set: whoever sees the flag finds
        // the removal already tried.
        if (state->cancelled) {
            fs::remove(archivePath, code);
            VDLog(VDLogLevelInfo, "Unpacking {} cancelled", fs::path(archivePath).filename().string());
            state->finished = true;
            return;
        }
        state->finished = true;
        Platform::MainQueue::async([state, completion, error] {
            // Tested again on the main thread, because a cancel can still arrive between the
            // worker's end and this block.
            if (!state->cancelled && completion)
                completion(error);
        });
    }).detach();
    return unpack;
}

void VDArchiveUnpack::cancel()
{
    state_->cancelled = true;
}
