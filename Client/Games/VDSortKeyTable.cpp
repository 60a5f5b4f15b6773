#include "Client/Games/VDSortKeyTable.hpp"

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDStableMergeSort.hpp"
#include "Platform/Core/TwoHalves.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// Eight bytes of the text from an offset, the first one highest; zero bytes past its end.
std::uint64_t textSortWord(std::string_view text, std::size_t offset)
{
    std::uint64_t word = 0;
    for (std::size_t i = offset; i < offset + 8; ++i)
        word = (word << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return word;
}

} // namespace

std::string VDSortKeyTable::readSignatureOf(const std::vector<VDSortDescriptor> &descriptors)
{
    std::string signature;
    for (const auto &descriptor : descriptors) {
        signature += descriptor.key;
        signature += descriptor.comparesTextBytes ? " text\n" : "\n";
        if (descriptor.readContext)
            signature += descriptor.readContext();
        signature += '\n';
    }
    return signature;
}

bool VDSortKeyTable::begin(const std::vector<VDSortDescriptor> &descriptors)
{
    descriptors_ = &descriptors;
    std::string readSignature = readSignatureOf(descriptors);
    std::string orderSignature;
    std::string turnedSignature; // the same descriptors, each turned around
    bool everyValueFollowsRevision = true;
    for (const auto &descriptor : descriptors) {
        std::string context = descriptor.compareContext ? descriptor.compareContext() : std::string();
        orderSignature += descriptor.ascending ? "+\n" : "-\n";
        orderSignature += context;
        orderSignature += '\n';
        turnedSignature += descriptor.ascending ? "-\n" : "+\n";
        turnedSignature += context;
        turnedSignature += '\n';
        everyValueFollowsRevision = everyValueFollowsRevision && descriptor.valueFollowsRevision;
    }
    orderSignature = readSignature + orderSignature;
    turnedSignature = readSignature + turnedSignature;
    keptValues_ = readSignature == reading_.signature;
    if (!keptValues_)
        startReading(std::move(readSignature), descriptors, everyValueFollowsRevision);
    const bool sameOrder = orderSignature == orderSignature_;
    turnedAround_ = keptValues_ && !sameOrder && !descriptors.empty() && turnedSignature == orderSignature_;
    orderSignature_ = std::move(orderSignature);
    return sameOrder;
}

void VDSortKeyTable::startReading(std::string signature, const std::vector<VDSortDescriptor> &descriptors,
                                  bool everyValueFollowsRevision)
{
    const auto kept = std::find_if(aside_.begin(), aside_.end(),
                                   [&signature](const Reading &reading) { return reading.signature == signature; });
    Reading next;
    if (kept != aside_.end()) {
        // Its rows followed the content while aside; those whose record changed since are
        // read again by their revision. Values that follow something else are read anew.
        next = std::move(*kept);
        aside_.erase(kept);
        if (!next.everyValueFollowsRevision)
            for (auto &row : next.rows)
                row.read = false;
    } else {
        next = emptyReading(std::move(signature), descriptors, reading_.rows.size());
        next.everyValueFollowsRevision = everyValueFollowsRevision;
    }
    if (!reading_.signature.empty()) // no descriptors: nothing read to keep
        keepAside(std::move(reading_));
    reading_ = std::move(next);
}

VDSortKeyTable::Reading VDSortKeyTable::emptyReading(std::string signature,
                                                     const std::vector<VDSortDescriptor> &descriptors,
                                                     std::size_t rows)
{
    Reading reading;
    reading.signature = std::move(signature);
    reading.width = descriptors.size();
    reading.textRows = sortsByTextBytes(descriptors);
    for (const auto &descriptor : descriptors)
        reading.everyValueFollowsRevision = reading.everyValueFollowsRevision && descriptor.valueFollowsRevision;
    reading.rows.assign(rows, Row{});
    if (reading.textRows)
        reading.texts.assign(rows, std::string());
    else
        reading.values.assign(rows * reading.width, VDSortValue());
    return reading;
}

void VDSortKeyTable::keepAside(Reading reading)
{
    aside_.push_back(std::move(reading));
    if (aside_.size() > keptAside)
        aside_.erase(aside_.begin());
}

bool VDSortKeyTable::readAhead(const std::vector<VDSortDescriptor> &descriptors,
                               const std::vector<std::shared_ptr<VDGame>> &content, std::size_t &next,
                               std::size_t most)
{
    if (descriptors.empty() || content.size() != reading_.rows.size())
        return true;
    for (const auto &descriptor : descriptors)
        if (!descriptor.valueFollowsRevision)
            return true;
    std::string signature = readSignatureOf(descriptors);
    if (signature == reading_.signature)
        return readUnreadAhead(content, next, most);
    auto kept = std::find_if(aside_.begin(), aside_.end(),
                             [&signature](const Reading &reading) { return reading.signature == signature; });
    if (kept == aside_.end()) {
        keepAside(emptyReading(std::move(signature), descriptors, content.size()));
        kept = std::prev(aside_.end());
    } else if (next == 0 && kept != std::prev(aside_.end())) {
        // Read lately: the last to give way to another.
        std::rotate(kept, std::next(kept), aside_.end());
        kept = std::prev(aside_.end());
    }
    Reading &reading = *kept;
    const std::size_t end = std::min(content.size(), next + most);
    for (; next < end; ++next) {
        const Row &row = reading.rows[next];
        if (!row.read || row.revision != content[next]->revision())
            readRow(reading, descriptors, next, *content[next]);
    }
    if (next < content.size())
        return false;
    readyHeadScratch(descriptors, content.size());
    return true;
}

bool VDSortKeyTable::readUnreadAhead(const std::vector<std::shared_ptr<VDGame>> &content, std::size_t &next,
                                     std::size_t most)
{
    // Only rows never read: the arrangement was made from the values of those read, and a
    // record changed since must be found changed when the list is arranged again.
    const std::size_t end = std::min(content.size(), next + most);
    for (; next < end; ++next)
        if (!reading_.rows[next].read)
            readRow(reading_, *descriptors_, next, *content[next]);
    return next >= content.size();
}

void VDSortKeyTable::readyHeadScratch(const std::vector<VDSortDescriptor> &descriptors,
                                      std::size_t rows) const
{
    // Made once a column's values are read: a large list's first sort by it would otherwise wait
    // for the system to hand it fresh pages.
    if (descriptors.size() == 1 && descriptors[0].head && headEntries_.size() < rows)
        headEntries_.resize(rows);
}

bool VDSortKeyTable::holdsReading(const std::string &signature) const
{
    const auto named = [&signature](const Reading &reading) { return reading.signature == signature; };
    return named(reading_) || std::any_of(aside_.begin(), aside_.end(), named);
}

std::optional<std::vector<std::size_t>> VDSortKeyTable::firstRows(const std::vector<VDSortDescriptor> &descriptors,
                                                                   const std::vector<std::size_t> &rows,
                                                                   std::size_t count) const
{
    if (descriptors.empty())
        return std::nullopt;
    const std::string signature = readSignatureOf(descriptors);
    const Reading *reading = reading_.signature == signature ? &reading_ : nullptr;
    for (const auto &kept : aside_)
        if (!reading && kept.signature == signature)
            reading = &kept;
    if (!reading)
        return std::nullopt;
    for (const std::size_t row : rows)
        if (row >= reading->rows.size() || !reading->rows[row].read)
            return std::nullopt;
    // Ties keep content order, as in the stable sort.
    const auto before = [&](std::size_t a, std::size_t b) {
        const int order = compareIn(*reading, descriptors, a, b);
        return order != 0 ? order < 0 : a < b;
    };
    // Copied only once read: a sort not read yet is asked about again and again.
    std::vector<std::size_t> first = rows;
    count = std::min(count, first.size());
    std::partial_sort(first.begin(), first.begin() + std::ptrdiff_t(count), first.end(), before);
    first.resize(count);
    return first;
}

bool VDSortKeyTable::refresh(std::size_t index, const VDGame &game)
{
    const Row &row = reading_.rows[index];
    if (row.read && reading_.everyValueFollowsRevision && row.revision == game.revision())
        return false;
    readRow(reading_, *descriptors_, index, game);
    return true;
}

std::shared_ptr<VDSortKeyTable::AwayReading>
VDSortKeyTable::readAwayFor(const std::vector<std::vector<VDSortDescriptor>> &sorts,
                            const std::vector<std::shared_ptr<VDGame>> &content) const
{
    auto away = std::make_shared<AwayReading>();
    for (const auto &descriptors : sorts) {
        const bool fromRecordOnly =
            !descriptors.empty() &&
            std::all_of(descriptors.begin(), descriptors.end(), [](const auto &descriptor) {
                return descriptor.readsRecordOnly && descriptor.valueFollowsRevision;
            });
        if (!fromRecordOnly)
            continue;
        std::string signature = readSignatureOf(descriptors);
        const auto &taken = away->signatures_;
        if (holdsReading(signature) || std::find(taken.begin(), taken.end(), signature) != taken.end())
            continue;
        away->sorts_.push_back(descriptors);
        away->signatures_.push_back(std::move(signature));
    }
    if (away->sorts_.empty())
        return nullptr;
    away->content_ = content;
    return away;
}

bool VDSortKeyTable::AwayReading::read(std::stop_token stop, const std::function<void()> &between)
{
    for (std::size_t s = 0; s < sorts_.size(); ++s)
        readings_.push_back(emptyReading(signatures_[s], sorts_[s], content_.size()));
    // Row by row, every sort at once: each record is fetched from memory once.
    constexpr std::size_t chunk = 512;
    for (std::size_t row = 0; row < content_.size(); ++row) {
        if (row % chunk == 0) {
            if (between)
                between();
            if (stop.stop_requested()) {
                readings_.clear();
                return false;
            }
        }
        for (std::size_t s = 0; s < sorts_.size(); ++s)
            readRow(readings_[s], sorts_[s], row, *content_[row]);
    }
    const auto byHead = [](const auto &descriptors) { return descriptors.size() == 1 && descriptors[0].head; };
    if (std::any_of(sorts_.begin(), sorts_.end(), byHead))
        headScratch_.resize(content_.size());
    done_ = true;
    return true;
}

bool VDSortKeyTable::AwayReading::covers(const std::vector<VDSortDescriptor> &descriptors) const
{
    return std::find(signatures_.begin(), signatures_.end(), readSignatureOf(descriptors)) !=
           signatures_.end();
}

bool VDSortKeyTable::keepAsideReadAway(AwayReading &away, const std::vector<std::shared_ptr<VDGame>> &content)
{
    if (!away.done_ || away.content_ != content || content.size() != reading_.rows.size())
        return false;
    if (headEntries_.size() < away.headScratch_.size())
        headEntries_.swap(away.headScratch_);
    for (std::size_t s = 0; s < away.readings_.size(); ++s) {
        // Clicked meanwhile: the sort read them itself, and keeps them up to date.
        if (holdsReading(away.readings_[s].signature))
            continue;
        readyHeadScratch(away.sorts_[s], content.size());
        keepAside(std::move(away.readings_[s]));
    }
    away.readings_.clear();
    return true;
}

std::size_t VDSortKeyTable::middleOfUnread(const std::vector<char> &asked) const
{
    const auto &rows = reading_.rows;
    if (rows.size() != asked.size())
        return asked.size() / 2;
    const auto unread = [&](std::size_t i) { return asked[i] && !rows[i].read; };
    std::size_t count = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (unread(i))
            ++count;
    if (count == 0)
        return asked.size() / 2;
    for (std::size_t i = 0, seen = 0; i < rows.size(); ++i)
        if (unread(i) && ++seen > count / 2)
            return i;
    return asked.size() / 2;
}

bool VDSortKeyTable::refreshesOnAnyThread() const
{
    return descriptors_ && std::all_of(descriptors_->begin(), descriptors_->end(),
                                       [](const VDSortDescriptor &descriptor) { return descriptor.readsRecordOnly; });
}

void VDSortKeyTable::readRow(Reading &reading, const std::vector<VDSortDescriptor> &descriptors, std::size_t index,
                             const VDGame &game)
{
    Row &row = reading.rows[index];
    // Read before the values, so that a change made meanwhile leaves the row stale.
    const std::uint64_t revision = game.revision();
    row.ordered = true;
    if (reading.textRows) {
        const auto &descriptor = descriptors[0];
        VDSortValue value = descriptor.read(game);
        row.ordered = !descriptor.isOrdered || descriptor.isOrdered(value);
        reading.texts[index] = std::move(std::get<std::string>(value));
    } else {
        const std::size_t width = reading.width;
        for (std::size_t d = 0; d < width; ++d) {
            const auto &descriptor = descriptors[d];
            VDSortValue &value = reading.values[index * width + d];
            value = descriptor.read(game);
            row.ordered = row.ordered && (!descriptor.isOrdered || descriptor.isOrdered(value));
        }
    }
    row.read = true;
    row.revision = revision;
}

void VDSortKeyTable::insert(std::size_t index, std::size_t count)
{
    reading_.insert(index, count);
    for (auto &reading : aside_)
        reading.insert(index, count);
}

void VDSortKeyTable::erase(std::size_t index)
{
    reading_.erase(index);
    for (auto &reading : aside_)
        reading.erase(index);
}

void VDSortKeyTable::Reading::insert(std::size_t index, std::size_t count)
{
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index), count, Row{});
    if (textRows)
        texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(index), count, std::string());
    else
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(index * width), count * width, VDSortValue());
}

void VDSortKeyTable::Reading::erase(std::size_t index)
{
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
    if (textRows) {
        texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(index * width);
    values.erase(first, first + static_cast<std::ptrdiff_t>(width));
}

namespace {

// Makes each row's entry and sorts the entries by a strict order, on two threads where there
// are two processors to use: each half made and sorted apart, then merged into `rows`, gives
// the one result a strict order allows, in about half the time the person waits after a
// header click. `entries` is scratch kept between sorts.
template <class Entry, class Make, class Less>
void sortStrictly(std::vector<std::size_t> &rows, std::vector<Entry> &entries, const Make &make, const Less &less)
{
    const std::size_t count = rows.size();
    entries.resize(count);
    constexpr std::size_t fewestToShare = 16384;
    const bool halved = Platform::inTwoHalves(count, fewestToShare, [&rows, &entries, &make, &less](std::size_t from,
                                                                                                  std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            entries[k] = make(rows[k]);
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(from),
                  entries.begin() + static_cast<std::ptrdiff_t>(to), less);
    });
    if (!halved) {
        for (std::size_t k = 0; k < count; ++k)
            rows[k] = entries[k].row;
        return;
    }
    // No two entries tie, so which half a tie would take from does not arise.
    const std::size_t middle = count / 2;
    std::size_t a = 0, b = middle, out = 0;
    while (a < middle && b < count)
        rows[out++] = less(entries[b], entries[a]) ? entries[b++].row : entries[a++].row;
    while (a < middle)
        rows[out++] = entries[a++].row;
    while (b < count)
        rows[out++] = entries[b++].row;
}

} // namespace

void VDSortKeyTable::sortStably(std::vector<std::size_t> &rows) const
{
    if (reading_.textRows) {
        sortByText(rows);
        return;
    }
    if (sortByHead(rows))
        return;
    // Ties keep content order: the merge takes from the left run, whose indexes are lower.
    VDStableMergeSort(rows, [this](std::size_t a, std::size_t b) { return compare(a, b); });
}

bool VDSortKeyTable::sortByHead(std::vector<std::size_t> &rows) const
{
    // One descriptor with a head, and every value in its order.
    if (reading_.width != 1 || !(*descriptors_)[0].head)
        return false;
    for (const std::size_t row : rows)
        if (!reading_.rows[row].ordered)
            return false;
    const auto &descriptor = (*descriptors_)[0];
    const auto entryOf = [this, &descriptor](std::size_t row) {
        HeadEntry entry{descriptor.head(reading_.values[row]), row};
        if (entry.head.known && entry.head.rest) {
            const std::string &rest = *entry.head.rest;
            const std::size_t from = std::min(entry.head.restFrom, rest.size());
            entry.restHead = textSortWord(rest, from);
            entry.restNext = textSortWord(rest, from + 8);
        }
        return entry;
    };
    // Heads that differ decide, as the descriptor would; equal ones leave it to the texts
    // that follow them or to the descriptor, unless both hold their whole values, and a value
    // its head does not know goes to the descriptor. The texts' first sixteen bytes as words
    // order as the bytes do where they differ (a text that ends pads with zero bytes). Ties go by
    // content index, as a stable sort leaves them: with every value in order, that is a
    // strict order, and a plain sort (quicker than a stable one) gives the same result.
    sortStrictly(rows, headEntries_, entryOf, [this](const HeadEntry &a, const HeadEntry &b) {
        const bool known = a.head.known && b.head.known;
        if (known && a.head.first != b.head.first)
            return a.head.first < b.head.first;
        if (known && a.head.second != b.head.second)
            return a.head.second < b.head.second;
        int result = 0;
        if (known && a.head.whole && b.head.whole)
            result = 0;
        else if (known && a.head.rest && b.head.rest && a.restHead != b.restHead)
            return a.restHead < b.restHead;
        else if (known && a.head.rest && b.head.rest && a.restNext != b.restNext)
            return a.restNext < b.restNext;
        else if (known && a.head.rest && b.head.rest)
            result = std::string_view(*a.head.rest)
                         .substr(std::min(a.head.restFrom, a.head.rest->size()))
                         .compare(std::string_view(*b.head.rest).substr(std::min(b.head.restFrom, b.head.rest->size())));
        else
            result = compare(a.row, b.row);
        return result != 0 ? result < 0 : a.row < b.row;
    });
    return true;
}

void VDSortKeyTable::sortByText(std::vector<std::size_t> &rows) const
{
    // Byte order, as std::string::compare gives it: differing words decide; equal ones (a
    // shorter text pads with zero bytes) leave it to the whole texts.
    const auto order = [this](const TextSortEntry &a, const TextSortEntry &b) {
        if (a.head != b.head)
            return a.head < b.head ? -1 : 1;
        if (a.next != b.next)
            return a.next < b.next ? -1 : 1;
        const int result = reading_.texts[a.row].compare(reading_.texts[b.row]);
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    };
    // The rows come in content order, so the values are read front to back.
    const auto entryOf = [this](std::size_t row) {
        const std::string &text = reading_.texts[row];
        return TextSortEntry{textSortWord(text, 0), textSortWord(text, 8), row};
    };
    // Ties by content index, as a stable sort leaves them either way: a strict order, which a
    // plain sort (quicker than a stable one) gives the same result for.
    if ((*descriptors_)[0].ascending)
        sortStrictly(rows, textEntries_, entryOf, [&order](const TextSortEntry &a, const TextSortEntry &b) {
            const int result = order(a, b);
            return result != 0 ? result < 0 : a.row < b.row;
        });
    else
        sortStrictly(rows, textEntries_, entryOf, [&order](const TextSortEntry &a, const TextSortEntry &b) {
            const int result = order(b, a);
            return result != 0 ? result < 0 : a.row < b.row;
        });
}
