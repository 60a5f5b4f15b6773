#pragma once
// The stand-in's software updates: an appcast at "/updates/appcast.xml" listing the offered
// items, and their archives under "/updates/". Items and files may change while running.

#include "tools/standin-store/StandinStore.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace OrvelleStandin {

struct StandinUpdateItem {
    std::string version;
    std::string shortVersion;
    std::string fileName; // served under "/updates/"; a full URL when it has a scheme
    std::uint64_t length = 0;
    std::string edSignature;
    std::string cpuType;
    bool beta = false;
    bool englishRequired = false;
};

class StandinUpdates {
  public:
    static constexpr const char *feedPath = "/updates/appcast.xml";

    explicit StandinUpdates(StandinStore &store);
    ~StandinUpdates();
    StandinUpdates(const StandinUpdates &) = delete;
    StandinUpdates &operator=(const StandinUpdates &) = delete;

    std::string feedURL() const { return store_.url(feedPath); }
    void setItems(std::vector<StandinUpdateItem> items);
    // A feed text of the test's own instead of the items.
    void setFeedText(std::string xml);
    void setFile(const std::string &fileName, std::string bytes);
    // Offers the signed update the build made in the folder ("version", the archive and its
    // ".sig"); false when the folder holds none.
    bool offerFolder(const std::string &folder);

    // The appcast of the items; file names become addresses below baseURL.
    static std::string appcastText(const std::vector<StandinUpdateItem> &items, const std::string &baseURL);

  private:
    StandinStore &store_;
    mutable std::mutex mutex_;
    std::vector<StandinUpdateItem> items_;
    std::string feedText_;
    std::map<std::string, std::string> files_;
};

} // namespace OrvelleStandin
