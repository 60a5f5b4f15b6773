#include "Client/Games/VDSortKeyTable.hpp"

#include "Client/Games/VDGame.hpp"

bool VDSortKeyTable::begin(const std::vector<VDSortDescriptor> &descriptors)
{
    descriptors_ = &descriptors;
    std::string readSignature;
    std::string orderSignature;
    everyValueFollowsRevision_ = true;
    for (const auto &descriptor : descriptors) {
        readSignature += descriptor.key;
        readSignature += '\n';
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
    if (readSignature != readSignature_) {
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
