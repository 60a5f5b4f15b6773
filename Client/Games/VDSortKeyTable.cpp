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
    everyValueFollowsRevision_ = true;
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
        everyValueFollowsRevision_ = everyValueFollowsRevision_ && descriptor.valueFollowsRevision;
    }
    orderSignature = readSignature + orderSignature;
    turnedSignature = readSignature + turnedSignature;
    keptValues_ = readSignature == readSignature_;
    if (!keptValues_) {
        for (auto &row : rows_)
            row.read = false;
        width_ = descriptors.size();
        textRows_ = sortsByTextBytes(descriptors);
        // Only one of the two tables holds rows; the other lets go of its memory.
        if (textRows_) {
            std::vector<VDSortValue>().swap(values_);
            texts_.assign(rows_.size(), std::string());
        } else {
            std::vector<std::string>().swap(texts_);
            values_.assign(rows_.size() * width_, VDSortValue());
        }
        readSignature_ = std::move(readSignature);
    }
    const bool sameOrder = orderSignature == orderSignature_;
    turnedAround_ = keptValues_ && !sameOrder && !descriptors.empty() && turnedSignature == orderSignature_;
    orderSignature_ = std::move(orderSignature);
    return sameOrder;
}

bool VDSortKeyTable::refresh(std::size_t index, const VDGame &game)
{
    Row &row = rows_[index];
    // Read before the values, so that a change made meanwhile leaves the row stale.
    const std::uint64_t revision = game.revision();
    if (row.read && everyValueFollowsRevision_ && row.revision == revision)
        return false;
    row.ordered = true;
    if (textRows_) {
        const auto &descriptor = (*descriptors_)[0];
        VDSortValue value = descriptor.read(game);
        row.ordered = !descriptor.isOrdered || descriptor.isOrdered(value);
        texts_[index] = std::move(std::get<std::string>(value));
    } else {
        for (std::size_t d = 0; d < width_; ++d) {
            const auto &descriptor = (*descriptors_)[d];
            VDSortValue &value = values_[index * width_ + d];
            value = descriptor.read(game);
            row.ordered = row.ordered && (!descriptor.isOrdered || descriptor.isOrdered(value));
        }
    }
    row.read = true;
    row.revision = revision;
    return true;
}

void VDSortKeyTable::insert(std::size_t index)
{
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), Row{});
    if (textRows_)
        texts_.insert(texts_.begin() + static_cast<std::ptrdiff_t>(index), std::string());
    else
        values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(index * width_), width_, VDSortValue());
}

void VDSortKeyTable::erase(std::size_t index)
{
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    if (textRows_) {
        texts_.erase(texts_.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }
    const auto first = values_.begin() + static_cast<std::ptrdiff_t>(index * width_);
    values_.erase(first, first + static_cast<std::ptrdiff_t>(width_));
}

void VDSortKeyTable::sortStably(std::vector<std::size_t> &rows) const
{
    if (textRows_) {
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
        const int result = texts_[a.row].compare(texts_[b.row]);
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    };
    // The rows come in content order, so the values are read front to back.
    // Filled by appending: a new list's fresh pages are written once, not zeroed first.
    textEntries_.clear();
    textEntries_.reserve(rows.size());
    for (const std::size_t row : rows) {
        const std::string &text = texts_[row];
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
