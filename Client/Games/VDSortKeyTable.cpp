#include "Client/Games/VDSortKeyTable.hpp"

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDStableMergeSort.hpp"

#include <algorithm>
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

bool VDSortKeyTable::begin(const std::vector<VDSortDescriptor> &descriptors)
{
    descriptors_ = &descriptors;
    std::string readSignature;
    std::string orderSignature;
    std::string turnedSignature; // the same descriptors, each turned around
    bool everyValueFollowsRevision = true;
    for (const auto &descriptor : descriptors) {
        readSignature += descriptor.key;
        readSignature += descriptor.comparesTextBytes ? " text\n" : "\n";
        if (descriptor.readContext)
            readSignature += descriptor.readContext();
        readSignature += '\n';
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
        next.signature = std::move(signature);
        next.width = descriptors.size();
        next.textRows = sortsByTextBytes(descriptors);
        next.everyValueFollowsRevision = everyValueFollowsRevision;
        next.rows.assign(reading_.rows.size(), Row{});
        if (next.textRows)
            next.texts.assign(next.rows.size(), std::string());
        else
            next.values.assign(next.rows.size() * next.width, VDSortValue());
    }
    if (!reading_.signature.empty()) { // no descriptors: nothing read to keep
        aside_.push_back(std::move(reading_));
        if (aside_.size() > keptAside)
            aside_.erase(aside_.begin());
    }
    reading_ = std::move(next);
}

bool VDSortKeyTable::refresh(std::size_t index, const VDGame &game)
{
    Row &row = reading_.rows[index];
    // Read before the values, so that a change made meanwhile leaves the row stale.
    const std::uint64_t revision = game.revision();
    if (row.read && reading_.everyValueFollowsRevision && row.revision == revision)
        return false;
    row.ordered = true;
    if (reading_.textRows) {
        const auto &descriptor = (*descriptors_)[0];
        VDSortValue value = descriptor.read(game);
        row.ordered = !descriptor.isOrdered || descriptor.isOrdered(value);
        reading_.texts[index] = std::move(std::get<std::string>(value));
    } else {
        const std::size_t width = reading_.width;
        for (std::size_t d = 0; d < width; ++d) {
            const auto &descriptor = (*descriptors_)[d];
            VDSortValue &value = reading_.values[index * width + d];
            value = descriptor.read(game);
            row.ordered = row.ordered && (!descriptor.isOrdered || descriptor.isOrdered(value));
        }
    }
    row.read = true;
    row.revision = revision;
    return true;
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

void VDSortKeyTable::sortStably(std::vector<std::size_t> &rows) const
{
    if (reading_.textRows) {
        sortByText(rows);
        return;
    }
    // Ties keep content order: the merge takes from the left run, whose indexes are lower.
    VDStableMergeSort(rows, [this](std::size_t a, std::size_t b) { return compare(a, b); });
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
    // Filled by appending: a new list's fresh pages are written once, not zeroed first.
    textEntries_.clear();
    textEntries_.reserve(rows.size());
    for (const std::size_t row : rows) {
        const std::string &text = reading_.texts[row];
        textEntries_.push_back({textSortWord(text, 0), textSortWord(text, 8), row});
    }
    if ((*descriptors_)[0].ascending)
        VDStableMergeSort(textEntries_, textScratch_, order);
    else
        VDStableMergeSort(textEntries_, textScratch_,
                          [&order](const TextSortEntry &a, const TextSortEntry &b) { return order(b, a); });
    for (std::size_t k = 0; k < textEntries_.size(); ++k)
        rows[k] = textEntries_[k].row;
}
