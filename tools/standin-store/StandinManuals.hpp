#pragma once
// The stand-in's game manuals: PDF documents drawn with cairo's PDF surface when the store
// starts, served under "/manuals/<name>.pdf". A manual may be slowed down, and
// "/manuals/broken.pdf" answers bytes that are no PDF document.

#include "tools/standin-store/StandinStore.hpp"

#include <map>
#include <mutex>
#include <string>

namespace OrvelleStandin {

class StandinManuals {
  public:
    explicit StandinManuals(StandinStore &store);
    ~StandinManuals();
    StandinManuals(const StandinManuals &) = delete;
    StandinManuals &operator=(const StandinManuals &) = delete;

    // "/manuals/<name>.pdf" on this store.
    std::string url(const std::string &name) const { return store_.url("/manuals/" + name + ".pdf"); }
    // The names served, with the titles printed on their pages.
    static const std::map<std::string, std::string> &titles();
    // Answers the manual only after the delay (seconds).
    void setDelay(const std::string &name, double seconds);

    // A document of letter-sized pages, each headed with the title.
    static std::string manualPDF(const std::string &title, int pages);

  private:
    StandinStore &store_;
    std::map<std::string, std::string> documents_;
    mutable std::mutex mutex_;
    std::map<std::string, double> delays_;
};

} // namespace OrvelleStandin
