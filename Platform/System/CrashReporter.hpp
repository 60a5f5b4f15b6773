#pragma once
// The crash reporter's record of the recent history of the process: a fixed-size ring of
// breadcrumbs that a crash report carries. Report files and sending come with later work.

#include "Platform/Core/Value.hpp"

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

enum class BreadcrumbLevel { Error, Warning, Info, Debug };

struct Breadcrumb {
    std::string category;
    BreadcrumbLevel level = BreadcrumbLevel::Info;
    std::string message;
    Date timestamp;
};

class CrashReporter {
public:
    static constexpr std::size_t defaultCapacity = 100;

    explicit CrashReporter(std::size_t capacity = defaultCapacity);

    // The process-wide reporter.
    static CrashReporter &shared();

    // Records a breadcrumb, dropping the oldest one when the ring is full. Any thread.
    void addBreadcrumb(Breadcrumb breadcrumb);

    // The breadcrumbs held now, oldest first.
    std::vector<Breadcrumb> breadcrumbs() const;

    std::size_t capacity() const { return capacity_; }

    // The signed-in user a report names (empty when nobody is signed in). Any thread.
    void setUser(std::string userID, std::string name64);
    std::pair<std::string, std::string> user() const;

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::vector<Breadcrumb> ring_;
    std::size_t next_ = 0; // slot of the next write once the ring is full
    std::string userID_;
    std::string userName64_;
};

} // namespace Platform
