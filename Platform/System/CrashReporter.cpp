#include "Platform/System/CrashReporter.hpp"

#include "Platform/System/CrashReportWriter.hpp"

namespace Platform {

CrashReporter::CrashReporter(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1)
{
    ring_.reserve(capacity_);
}

CrashReporter &CrashReporter::shared()
{
    // Never destroyed: loggers run from destructors at exit, after any static of ours would be gone.
    static CrashReporter *const reporter = new CrashReporter;
    return *reporter;
}

void CrashReporter::addBreadcrumb(Breadcrumb breadcrumb)
{
    // The signal handler cannot read this ring; its own copy is plain text made here.
    CrashReportWriter::recordBreadcrumb(breadcrumb.category + ": " + breadcrumb.message);
    std::lock_guard lock(mutex_);
    if (ring_.size() < capacity_) {
        ring_.push_back(std::move(breadcrumb));
        return;
    }
    ring_[next_] = std::move(breadcrumb);
    next_ = (next_ + 1) % capacity_;
}

std::vector<Breadcrumb> CrashReporter::breadcrumbs() const
{
    std::lock_guard lock(mutex_);
    std::vector<Breadcrumb> ordered;
    ordered.reserve(ring_.size());
    for (std::size_t i = 0; i < ring_.size(); ++i)
        ordered.push_back(ring_[(next_ + i) % ring_.size()]);
    return ordered;
}

void CrashReporter::setUser(std::string userID, std::string name64)
{
    std::lock_guard lock(mutex_);
    userID_ = std::move(userID);
    userName64_ = std::move(name64);
}

std::pair<std::string, std::string> CrashReporter::user() const
{
    std::lock_guard lock(mutex_);
    return {userID_, userName64_};
}

} // namespace Platform
