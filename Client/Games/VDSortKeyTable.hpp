#pragma once
// The sort values of a list's records, one row per content index, read once and kept until
// the record's revision moves or what the descriptors consult besides the record changes.
// Comparing two rows compares kept values only, so sorting reads no record.

#include "Client/Games/VDSortDescriptor.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class VDGame;

class VDSortKeyTable {
  public:
    // Takes the descriptors of the coming arrangement (kept by reference until the next
    // call); answers whether an arrangement made under the previous ones still orders the
    // same way. Rows whose values depend on changed contexts are read again on refresh.
    bool begin(const std::vector<VDSortDescriptor> &descriptors);
    // Whether the last begin only turned every descriptor's direction around, over the kept
    // values: the previous arrangement, read backwards with each run of ties turned back,
    // is then the new one.
    bool turnedAround() const { return turnedAround_; }
    // Whether the last begin kept the values read before, and whether each of them stays
    // good until its record's revision moves: a row then needs reading only after a change.
    bool keptValuesFollowRevisions() const { return keptValues_ && everyValueFollowsRevision_; }

    // Rows follow the content: a new record's row is unread.
    void append() { insert(rows_.size()); }
    void insert(std::size_t index);
    void erase(std::size_t index);
    std::size_t size() const { return rows_.size(); }

    // Reads the record's values when the kept ones may be stale; whether they were read.
    bool refresh(std::size_t index, const VDGame &game);
    // Whether every descriptor orders the row's values as a strict weak order.
    bool isOrdered(std::size_t index) const { return rows_[index].ordered; }
    // Sorts rows, given in content order, by the descriptors; ties keep their order.
    void sortStably(std::vector<std::size_t> &rows) const;
    // The descriptors' order of two rows: negative when a sorts first, 0 for a tie.
    int compare(std::size_t a, std::size_t b) const
    {
        if (textRows_) {
            const int result = texts_[a].compare(texts_[b]);
            const int order = result < 0 ? -1 : (result > 0 ? 1 : 0);
            return (*descriptors_)[0].ascending ? order : -order;
        }
        const VDSortValue *x = &values_[a * width_];
        const VDSortValue *y = &values_[b * width_];
        for (std::size_t d = 0; d < width_; ++d)
            if (const int result = (*descriptors_)[d].orderOf(x[d], y[d]); result != 0)
                return result;
        return 0;
    }

  private:
    struct Row {
        bool read = false;
        bool ordered = true;
        std::uint64_t revision = 0;
    };
    // A text key's first sixteen bytes as two numbers, highest byte first, and its row.
    struct TextSortEntry {
        std::uint64_t head;
        std::uint64_t next;
        std::size_t row;
    };
    static bool sortsByTextBytes(const std::vector<VDSortDescriptor> &descriptors)
    {
        return descriptors.size() == 1 && descriptors[0].comparesTextBytes;
    }
    void sortByText(std::vector<std::size_t> &rows) const;

    const std::vector<VDSortDescriptor> *descriptors_ = nullptr;
    std::vector<Row> rows_;
    // Row by row, one value per descriptor: a comparison reads two neighbouring runs.
    std::vector<VDSortValue> values_;
    // A lone text key byte by byte (the title sort) keeps its texts alone, a third of a
    // value's size: a new list of 100,000 records asks far fewer fresh pages of the system.
    bool textRows_ = false;
    std::vector<std::string> texts_;
    std::size_t width_ = 0;
    std::string readSignature_;
    std::string orderSignature_;
    bool everyValueFollowsRevision_ = true;
    bool keptValues_ = false;
    bool turnedAround_ = false;
    // Kept between sorts: a large list's buffers are not asked of the system again.
    mutable std::vector<TextSortEntry> textEntries_;
    mutable std::vector<TextSortEntry> textScratch_;
};
