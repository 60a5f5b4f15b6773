#pragma once
// The store's image folder "/images_boxshots/": images put in by name, answered with a
// content type by their extension, optionally after a delay or held until released (to keep a
// fetch in flight); unknown names get 404.

#include "tools/standin-store/StandinHold.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <map>
#include <mutex>
#include <string>

namespace OrvelleStandin {

class StandinImages {
public:
    static constexpr const char *prefix = "/images_boxshots/";

    // Routes the folder on the store.
    explicit StandinImages(StandinStore &store);
    ~StandinImages();

    void put(const std::string &name, std::string bytes);
    void setDelay(double seconds);
    // Answers wait until released (a minute at most, so that a failed test ends): transfers stay
    // in flight for as long as a test looks, however slowly the machine goes.
    void holdAnswers() { hold_.hold(); }
    void releaseAnswers() { hold_.release(); }
    // The address of a name in the folder.
    std::string url(const std::string &name) const { return store_.url(prefix + name); }
    // Requests received for the name.
    std::size_t requestCount(const std::string &name) const;

private:
    StandinStore &store_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> images_;
    double delaySeconds_ = 0;
    StandinHold hold_{false};
};

} // namespace OrvelleStandin
