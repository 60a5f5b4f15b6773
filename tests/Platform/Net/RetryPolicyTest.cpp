/*
 * Pins down how long a client waits before each retry, and when it gives up. A table of retry
 * numbers and failures runs through the standard policy, then a scaled copy and a hand-built
 * policy show that the delays and the classification can be changed.
 */
#include "Platform/Net/RetryPolicy.hpp"

#include "Platform/Net/HttpError.hpp"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Without an errorCode, result.error stays unset and the policy has only the status to judge by.
HttpResult failure(long status, std::optional<std::int64_t> errorCode = std::nullopt)
{
    HttpResult result;
    result.response.statusCode = status;
    if (errorCode)
        result.error = httpError(*errorCode, "", "");
    return result;
}

} // namespace

TEST(RetryPolicy, StandardPausesByRetryAndFailure)
{
    // Carries a Cancelled error, which alone means no retry; with the Refused mark and the 404 it
    // must still be retried after 1.
    HttpResult refused404 = failure(404, HttpErrorCode::Cancelled);
    refused404.error->userInfo["Refused"] = true;
    struct Case {
        int retry;
        HttpResult failure;
        std::optional<double> delay;
    };
    // Retries count from 1, so 0 and 4 get no delay, even for a 404. Server errors and timeouts
    // step through 5, 10, 15, while a 404 or lost connection waits 1 whatever the retry.
    const Case cases[] = {
        {1, failure(500), 5},
        {2, failure(500), 10},
        {3, failure(0, HttpErrorCode::TimedOut), 15},
        {4, failure(500), std::nullopt},
        {0, failure(500), std::nullopt},
        {1, failure(404), 1},
        {3, refused404, 1},
        {2, failure(0, HttpErrorCode::NetworkConnectionLost), 1},
        {4, failure(404), std::nullopt},
        {1, failure(0, HttpErrorCode::Cancelled), std::nullopt},
    };
    const RetryPolicy policy = RetryPolicy::standard();
    EXPECT_EQ(policy.maxRetries(), 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.retry);
        EXPECT_EQ(policy.delayBeforeRetry(c.retry, c.failure), c.delay);
    }
}

TEST(RetryPolicy, ScaledAndCustomPolicies)
{
    // Scaling reaches both kinds of pause: 10 * 0.01 = 0.1 and 1 * 0.01 = 0.01.
    const RetryPolicy fast = RetryPolicy::standard().scaled(0.01);
    EXPECT_DOUBLE_EQ(fast.delayBeforeRetry(2, failure(500)).value(), 0.1);
    EXPECT_DOUBLE_EQ(fast.delayBeforeRetry(1, failure(404)).value(), 0.01);

    RetryPolicy custom;
    custom.delays = {2, 2};
    custom.classify = [](const HttpResult &r) {
        return r.response.statusCode == 403 ? RetryPolicy::Decision::GiveUp : RetryPolicy::Decision::Retry;
    };
    EXPECT_EQ(custom.delayBeforeRetry(2, failure(404)), 2);
    EXPECT_EQ(custom.delayBeforeRetry(1, failure(403)), std::nullopt);
}
