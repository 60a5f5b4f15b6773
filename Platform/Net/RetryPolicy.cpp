/*
 * Decides whether and when a failed request is tried again. delayBeforeRetry checks the retry
 * number against the table, then asks the classifier and turns its decision into a pause or none.
 */
#include "Platform/Net/RetryPolicy.hpp"

#include "Platform/Net/HttpError.hpp"

namespace Platform {

RetryPolicy RetryPolicy::standard()
{
    RetryPolicy policy;
    policy.delays = {5, 10, 15};
    policy.soonDelay = 1;
    policy.classify = &RetryPolicy::classifyStandard;
    return policy;
}

RetryPolicy::Decision RetryPolicy::classifyStandard(const HttpResult &failure)
{
    if (failure.error && failure.error->domain == HttpErrorDomain) {
        // A cancellation whose user info holds "Refused" is not given up here; it falls through to
        // the checks below.
        if (failure.error->code == HttpErrorCode::Cancelled && !find(failure.error->userInfo, "Refused"))
            return Decision::GiveUp;
        if (failure.error->code == HttpErrorCode::NetworkConnectionLost)
            return Decision::RetrySoon;
    }
    if (failure.response.statusCode == 404)
        return Decision::RetrySoon;
    return Decision::Retry;
}

std::optional<double> RetryPolicy::delayBeforeRetry(int retry, const HttpResult &failure) const
{
    // With three delays, retry 3 reads delays[2] and retry 4 gives none without asking the
    // classifier.
    if (retry < 1 || retry > maxRetries())
        return std::nullopt;
    switch (classify ? classify(failure) : Decision::Retry) {
    case Decision::GiveUp:
        return std::nullopt;
    case Decision::RetrySoon:
        return soonDelay;
    case Decision::Retry:
        break;
    }
    return delays[static_cast<std::size_t>(retry - 1)];
}

RetryPolicy RetryPolicy::scaled(double factor) const
{
    RetryPolicy copy = *this;
    for (double &delay : copy.delays)
        delay *= factor;
    copy.soonDelay *= factor;
    return copy;
}

} // namespace Platform
