/*
 * A lock-free ring of 4096 slots: each change draws a number from one shared counter, and the
 * number's low bits pick its slot. A reader walks a range of numbers and accepts a slot only while
 * its stamp fits, so an overwritten or half-written slot makes the whole answer false.
 */
#include "Client/Games/VDGameChangeJournal.hpp"

#include <array>
#include <atomic>

namespace {

constexpr std::uint64_t journalLength = 4096; // a power of two

// One change: the record, and its number plus one once the record is written (0 while a
// writer is at it), checked before and after the record is read.
struct JournalEntry {
    std::atomic<const VDGame *> record{nullptr};
    std::atomic<std::uint64_t> stamp{0};
};

struct Journal {
    std::atomic<std::uint64_t> next{0};
    std::array<JournalEntry, journalLength> entries;
};

Journal &changeJournal()
{
    static Journal journal;
    return journal;
}

} // namespace

namespace VDGameChangeJournal {

void noteChange(const VDGame &record)
{
    auto &journal = changeJournal();
    const std::uint64_t number = journal.next.fetch_add(1, std::memory_order_acq_rel);
    // The mask works as a modulo: change 4097 lands in slot 1, over change 1.
    auto &entry = journal.entries[number & (journalLength - 1)];
    // The zero goes ahead of the pointer, kept so by the fence; a reader that picks up the new
    // pointer then fails its second stamp check.
    entry.stamp.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    entry.record.store(&record, std::memory_order_relaxed);
    entry.stamp.store(number + 1, std::memory_order_release);
}

std::uint64_t nextNumber()
{
    return changeJournal().next.load(std::memory_order_acquire);
}

bool recordsChangedBetween(std::uint64_t from, std::uint64_t to, std::vector<const VDGame *> &records)
{
    // An empty range succeeds and appends nothing.
    if (to < from || to - from > journalLength)
        return false;
    auto &journal = changeJournal();
    for (std::uint64_t number = from; number < to; ++number) {
        const auto &entry = journal.entries[number & (journalLength - 1)];
        if (entry.stamp.load(std::memory_order_acquire) != number + 1)
            return false;
        const VDGame *record = entry.record.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (entry.stamp.load(std::memory_order_relaxed) != number + 1)
            return false;
        records.push_back(record);
    }
    return true;
}

} // namespace VDGameChangeJournal
