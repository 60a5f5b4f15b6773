#pragma once
// The store's crash-report endpoint "/api/crash-reports": keeps each POSTed report and
// answers with a settable status (201 by default), so a client can be made to keep its
// reports for a later try.

#include "tools/standin-store/StandinStore.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace OrvelleStandin {

class StandinCrashReports {
  public:
    static constexpr const char *path = "/api/crash-reports";

    explicit StandinCrashReports(StandinStore &store);
    ~StandinCrashReports();

    void setStatus(int status);
    // The bodies of the reports answered with a 2xx status, oldest first.
    std::vector<std::string> accepted() const;
    std::size_t requestCount() const;

  private:
    StandinStore &store_;
    mutable std::mutex mutex_;
    int status_ = 201;
    std::vector<std::string> accepted_;
    std::size_t requests_ = 0;
};

} // namespace OrvelleStandin
