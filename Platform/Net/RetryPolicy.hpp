#pragma once
// When to try a failed request again: a table of pauses (one per retry) and a classifier
// that says, for the previous failure, whether to retry after the table's pause, retry
// after the short pause, or give up.

#include "Platform/Net/HttpResponse.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace Platform {

class RetryPolicy {
  public:
    enum class Decision { Retry, RetrySoon, GiveUp };
    using Classifier = std::function<Decision(const HttpResult &failure)>;

    // Seconds before retry 1, 2, ...; its size is the number of retries.
    std::vector<double> delays;
    // Seconds before a retry the classifier wants soon.
    double soonDelay = 0;
    Classifier classify;

    // Three retries after 5, 10 and 15 s; after a 404 answer or a dropped connection the
    // next retry comes after 1 s; a cancelled request is not retried.
    static RetryPolicy standard();
    static Decision classifyStandard(const HttpResult &failure);

    // The pause before retry number `retry` (1 for the first retry) after `failure`; none
    // when the request should not be tried again.
    std::optional<double> delayBeforeRetry(int retry, const HttpResult &failure) const;
    int maxRetries() const { return static_cast<int>(delays.size()); }

    // The same policy with every pause multiplied by factor (tests run it fast).
    RetryPolicy scaled(double factor) const;
};

} // namespace Platform
