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
    everyValueFollowsRevision_ = true;
    for (const auto &descriptor : descriptors) {
        readSignature += descriptor.key;
        readSignature += descriptor.comparesTextBytes ? " text\n" : "\n";
        if (descriptor.readContext)
            readSignature += descriptor.readContext();
        readSignature += '\n';
        orderSignature += descriptor.ascending ? "+\n" : "-\n";
        if (descriptor.compareContext)
            orderSignature += descriptor.compareContext();
        orderSignature += '\n';
        everyValueFollowsRevision_ = everyValueFollowsRevision_ && descriptor.valueFollowsRevision;
    }
    orderSignature = readSignature + orderSignature;
    keptValues_ = readSignature == readSignature_;
    if (!keptValues_) {
        for (auto &row : rows_)
            row.read = false;
        width_ = descriptors.size();
        values_.assign(rows_.size() * width_, VDSortValue());
        readSignature_ = std::move(readSignature);
    }
    const bool sameOrder = orderSignature == orderSignature_;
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
    for (std::size_t d = 0; d < width_; ++d) {
        const auto &descriptor = (*descriptors_)[d];
        VDSortValue &value = values_[index * width_ + d];
        value = descriptor.read(game);
        row.ordered = row.ordered && (!descriptor.isOrdered || descriptor.isOrdered(value));
    }
    row.read = true;
    row.revision = revision;
    return true;
}

void VDSortKeyTable::insert(std::size_t index)
{
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), Row{});
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(index * width_), width_, VDSortValue());
}

void VDSortKeyTable::erase(std::size_t index)
{
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    const auto first = values_.begin() + static_cast<std::ptrdiff_t>(index * width_);
    values_.erase(first, first + static_cast<std::ptrdiff_t>(width_));
}

void VDSortKeyTable::sortStably(std::vector<std::size_t> &rows) const
{
    if (sortsByTextBytes()) {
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
        const int result = std::get<std::string>(values_[a.row]).compare(std::get<std::string>(values_[b.row]));
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    };
    // The rows come in content order, so the values are read front to back.
    textEntries_.resize(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::string &text = std::get<std::string>(values_[rows[k]]);
        textEntries_[k] = {textSortWord(text, 0), textSortWord(text, 8), rows[k]};
    }
    if ((*descriptors_)[0].ascending)
        VDStableMergeSort(textEntries_, textScratch_, order);
    else
        VDStableMergeSort(textEntries_, textScratch_,
                          [&order](const TextSortEntry &a, const TextSortEntry &b) { return order(b, a); });
    for (std::size_t k = 0; k < textEntries_.size(); ++k)
        rows[k] = textEntries_[k].row;
}
