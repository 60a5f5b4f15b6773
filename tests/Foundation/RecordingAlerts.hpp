/*
 * Takes the place of the shared alert presenter in tests, and calls completions and close handlers
 * before the show call returns, so a test can check the effects straight away.
 */
#pragma once
// An alert presenter that records what would be shown and answers with a chosen button.

#include "Client/Foundation/FoundationAlerts.hpp"

#include <mutex>
#include <vector>

namespace OrvelleTest {

class RecordingAlerts : public FoundationAlerts {
  public:
    void show(const Request &request, CompletionHandler completion) override
    {
        {
            // The lock ends before the completion runs, because a completion that shows another
            // alert would otherwise lock the same non-recursive mutex again.
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        if (completion)
            completion(answer);
    }
    void showWithError(const Platform::Error &error) override
    {
        std::lock_guard lock(mutex);
        errors.push_back(error);
    }
    void showDirectError(const Platform::Error &error, const std::string &,
                         std::function<void()> closed) override
    {
        {
            std::lock_guard lock(mutex);
            errors.push_back(error);
        }
        if (closed)
            closed();
    }
    void terminateApplication() override { ++terminations; }

    std::mutex mutex;
    std::vector<Request> requests;
    std::vector<Platform::Error> errors;
    int terminations = 0;
    // Read without the lock, so a test sets it before it triggers the alert.
    int answer = 1000;
};

} // namespace OrvelleTest
