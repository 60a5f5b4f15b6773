#pragma once
// The sort values of a list's records, one row per content index, read once and kept until
// the record's revision moves or what the descriptors consult besides the record changes.
// Comparing two rows compares kept values only, so sorting reads no record. The readings of
// the last few other descriptors are kept aside too: going back to a column sorted before
// reads again only the records changed since.

#include "Client/Games/VDSortDescriptor.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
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
    // Whether the last begin kept the values of the last arrangement.
    bool keptValues() const { return keptValues_; }
    // What orders the rows under the descriptors of the last begin: arrangements made under
    // equal ones order alike.
    const std::string &orderSignature() const { return orderSignature_; }
    // Whether each value read stays good until its record's revision moves: a row then
    // needs reading only when unread or changed.
    bool valuesFollowRevisions() const { return reading_.everyValueFollowsRevision; }

    // Rows follow the content: a new record's row is unread.
    void append() { insert(reading_.rows.size()); }
    void insert(std::size_t index, std::size_t count = 1);
    void erase(std::size_t index);
    std::size_t size() const { return reading_.rows.size(); }
    // Whether the current descriptors' values are read for every row.
    bool everyRowRead() const
    {
        return std::all_of(reading_.rows.begin(), reading_.rows.end(),
                           [](const Row &row) { return row.read; });
    }

    // Reads the record's values when the kept ones may be stale; whether they were read.
    bool refresh(std::size_t index, const VDGame &game);
    // Whether refresh may run for different rows on two threads at once.
    bool refreshesOnAnyThread() const;
    // The row that splits the unread rows among those `asked` in two equal parts (the middle
    // when all are read): reading dwarfs the rest of a refresh.
    std::size_t middleOfUnread(const std::vector<char> &asked) const;
    // Reads, for other descriptors than the current ones, the values of `most` rows of
    // `content` from `next` on, kept aside for when the list is sorted by them: a click on
    // another column then reads only the records changed since. For the current ones, the rows
    // no arrangement read yet (those the filter left out), for when a filter lets them in.
    // Answers whether every row of that reading is read; `next` moves on. Descriptors whose
    // values do not follow the records' revisions are not read ahead.
    bool readAhead(const std::vector<VDSortDescriptor> &descriptors,
                   const std::vector<std::shared_ptr<VDGame>> &content, std::size_t &next, std::size_t most);
    // Whether every descriptor orders the row's values as a strict weak order.
    bool isOrdered(std::size_t index) const { return reading_.rows[index].ordered; }
    // Sorts rows, given in content order, by the descriptors; ties keep their order.
    void sortStably(std::vector<std::size_t> &rows) const;
    // The descriptors' order of two rows: negative when a sorts first, 0 for a tie.
    int compare(std::size_t a, std::size_t b) const { return compareIn(reading_, *descriptors_, a, b); }
    // The first `count` of the rows (content indexes, in content order) as a stable sort by
    // the descriptors would order them, from the values read for them now or ahead, without
    // sorting the rest; nullopt when some row is unread under them.
    std::optional<std::vector<std::size_t>> firstRows(const std::vector<VDSortDescriptor> &descriptors,
                                                      const std::vector<std::size_t> &rows, std::size_t count) const;

    // Values of other sorts read on another thread, kept aside here once read.
    class AwayReading;
    // For those of `sorts` whose values come from the record alone and are not kept here yet, a
    // reading of every record of `content` to make on another thread; nullptr when none is left.
    std::shared_ptr<AwayReading> readAwayFor(const std::vector<std::vector<VDSortDescriptor>> &sorts,
                                             const std::vector<std::shared_ptr<VDGame>> &content) const;
    // Keeps aside what a finished away reading read, unless the content is no longer the same
    // records in the same order; answers whether it did.
    bool keepAsideReadAway(AwayReading &away, const std::vector<std::shared_ptr<VDGame>> &content);

  private:
    struct Row {
        bool read = false;
        bool ordered = true;
        std::uint64_t revision = 0;
    };
    // The values read under one set of descriptors (their keys and read contexts).
    struct Reading {
        std::string signature;
        std::vector<Row> rows;
        // Row by row, one value per descriptor: a comparison reads two neighbouring runs.
        std::vector<VDSortValue> values;
        // A lone text key byte by byte (the title sort) keeps its texts alone, a third of a
        // value's size: a new list of 100,000 records asks far fewer fresh pages of the system.
        bool textRows = false;
        std::vector<std::string> texts;
        std::size_t width = 0;
        bool everyValueFollowsRevision = true;

        void insert(std::size_t index, std::size_t count);
        void erase(std::size_t index);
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
    // A head word and its row: sorts by the words, and by the descriptors where they are equal.
    // With them the sixteen bytes of the head's text that follow it, as two words: heads that
    // tie (a genre, a status) mostly part there, without reading the texts, scattered in memory.
    struct HeadEntry {
        VDSortHead head;
        std::size_t row;
        std::uint64_t restHead = 0;
        std::uint64_t restNext = 0;
    };
    static std::string readSignatureOf(const std::vector<VDSortDescriptor> &descriptors);
    static int compareIn(const Reading &reading, const std::vector<VDSortDescriptor> &descriptors, std::size_t a,
                         std::size_t b)
    {
        if (reading.textRows) {
            const int result = reading.texts[a].compare(reading.texts[b]);
            const int order = result < 0 ? -1 : (result > 0 ? 1 : 0);
            return descriptors[0].ascending ? order : -order;
        }
        const std::size_t width = reading.width;
        const VDSortValue *x = &reading.values[a * width];
        const VDSortValue *y = &reading.values[b * width];
        for (std::size_t d = 0; d < width; ++d)
            if (const int result = descriptors[d].orderOf(x[d], y[d]); result != 0)
                return result;
        return 0;
    }
    static Reading emptyReading(std::string signature, const std::vector<VDSortDescriptor> &descriptors,
                                std::size_t rows);
    // Reads a record's values into a reading's row.
    static void readRow(Reading &reading, const std::vector<VDSortDescriptor> &descriptors, std::size_t index,
                        const VDGame &game);
    void startReading(std::string signature, const std::vector<VDSortDescriptor> &descriptors,
                      bool everyValueFollowsRevision);
    void keepAside(Reading reading);
    // readAhead for the current descriptors.
    bool readUnreadAhead(const std::vector<std::shared_ptr<VDGame>> &content, std::size_t &next,
                         std::size_t most);
    // Whether the current reading or one kept aside was made under the signature.
    bool holdsReading(const std::string &signature) const;
    // The head sort's scratch sized for `rows`, where the descriptors sort by a head.
    void readyHeadScratch(const std::vector<VDSortDescriptor> &descriptors, std::size_t rows) const;
    void sortByText(std::vector<std::size_t> &rows) const;
    bool sortByHead(std::vector<std::size_t> &rows) const;

    // Readings put aside, the latest last: one for each column a list is sorted by, as a
    // column may be clicked any moment (each holds a value per record).
    static constexpr std::size_t keptAside = 6;

    const std::vector<VDSortDescriptor> *descriptors_ = nullptr;
    Reading reading_;
    std::vector<Reading> aside_;
    std::string orderSignature_;
    bool keptValues_ = false;
    bool turnedAround_ = false;
    // Kept between sorts: a large list's buffers are not asked of the system again.
    mutable std::vector<TextSortEntry> textEntries_;
    mutable std::vector<HeadEntry> headEntries_;
};

class VDSortKeyTable::AwayReading {
  public:
    // Any thread: reads every record, running `between` every few hundred; false, with nothing
    // kept, once `stop` is requested.
    bool read(std::stop_token stop, const std::function<void()> &between);
    // Whether the descriptors' values are among those read here.
    bool covers(const std::vector<VDSortDescriptor> &descriptors) const;

  private:
    friend class VDSortKeyTable;
    std::vector<std::vector<VDSortDescriptor>> sorts_;
    std::vector<std::string> signatures_;
    std::vector<std::shared_ptr<VDGame>> content_;
    std::vector<Reading> readings_;
    // The scratch a first sort by a head column needs, its pages faulted in here rather than on
    // the main thread as the reading is kept.
    std::vector<HeadEntry> headScratch_;
    bool done_ = false;
};
