#pragma once
// The box art of the rows a header click would bring into sight, made ready while the view
// rests. A click shows a screenful of other records, whose pictures were fetched, decoded and
// drawn into their textures only then: the table showed their titles a frame or two before
// their art. Here, as the list's sorts are read ahead and while the view is still, each
// column's first rows both ways are found from the values read (without sorting the list) and
// their pictures fetched and made into the textures the table's art takes, one sort per idle
// turn, each as soon as its values are read.
// Main thread only.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDSortDescriptor.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class VDArrayController;
class VDBoxshotImageView;

class VDSortAheadPictures {
  public:
    struct Sources {
        // Each sort a header click may ask for (each column, both ways).
        std::function<std::vector<std::vector<VDSortDescriptor>>()> sorts;
        // How many rows the view shows at once.
        std::function<std::size_t()> rowsInSight;
        // An art view of the table on screen, whose size the others share; nullptr: none.
        std::function<const VDBoxshotImageView *()> shownArt;
    };

    VDSortAheadPictures(VDArrayController &list, Sources sources);
    ~VDSortAheadPictures() { *alive_ = false; }
    VDSortAheadPictures(const VDSortAheadPictures &) = delete;
    VDSortAheadPictures &operator=(const VDSortAheadPictures &) = delete;

    // The rows arranged anew (or the view shown): the pictures are looked for again once the
    // sorts are read and the view rests.
    void arrangementChanged();
    // Off screen: nothing more is asked until the next arrangement.
    void stop();
    // A header click's sort, before the list sorts: unless they were made ahead already, its
    // first rows' pictures are asked for now, so that they are fetched and drawn while the
    // list sorts (a click before the view rested).
    void prepareNow(const std::vector<VDSortDescriptor> &sort);
    // The list arranged anew (filtered, sorted): the pictures of the rows that come into sight
    // from `firstRow` on are asked for now, fetched and decoded while the table lays out the
    // frame that binds those rows (which asked only then).
    void prepareInSight(std::size_t firstRow);

  private:
    // The next sort's pictures in a later idle turn; afterMoreRead: once more values are read.
    void schedule(bool afterMoreRead);
    void prepareNextSort();
    // False while the sort's values are not all read.
    bool prepare(const std::vector<VDSortDescriptor> &sort, VDGame::Need need);
    // Sorts are told apart by their first key and way (prepared_).
    bool preparedAlready(const std::vector<VDSortDescriptor> &sort) const;
    bool everySortPrepared() const;
    void fetchPicturesOf(const std::vector<std::shared_ptr<VDGame>> &games, VDGame::Need need);

    VDArrayController &list_;
    Sources sources_;
    std::vector<std::vector<VDSortDescriptor>> sorts_;
    // The sorts whose pictures were asked for since the last arrangement, by key and way.
    std::set<std::pair<std::string, bool>> prepared_;
    std::uint64_t arrangement_ = 0;
    bool waiting_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
