/*
 * Counts each POSTed report and keeps the bodies answered with a 2xx status. One mutex covers
 * status, count and bodies, since requests come in while the owner reads them.
 */
#include "tools/standin-store/StandinCrashReports.hpp"

namespace OrvelleStandin {

StandinCrashReports::StandinCrashReports(StandinStore &store) : store_(store)
{
    store_.route("POST", path, [this](const StandinRequest &request) {
        // Held until the answer is made, so a setStatus() during a request counts from the next
        // one.
        std::lock_guard lock(mutex_);
        ++requests_;
        if (status_ >= 200 && status_ <= 299)
            accepted_.push_back(request.body);
        return StandinResponse::text(status_ < 300 ? "received" : "refused", status_);
    });
}

StandinCrashReports::~StandinCrashReports()
{
    // The handler captured this, so the route goes before the members do.
    store_.unroute("POST", path, PathMatch::Exact);
}

void StandinCrashReports::setStatus(int status)
{
    std::lock_guard lock(mutex_);
    status_ = status;
}

std::vector<std::string> StandinCrashReports::accepted() const
{
    std::lock_guard lock(mutex_);
    return accepted_;
}

std::size_t StandinCrashReports::requestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace OrvelleStandin
