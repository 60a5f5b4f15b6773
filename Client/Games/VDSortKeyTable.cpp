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
    row.values.clear();
    row.values.reserve(descriptors_->size());
    row.ordered = true;
    for (const auto &descriptor : *descriptors_) {
        row.values.push_back(descriptor.read(game));
        row.ordered = row.ordered && (!descriptor.isOrdered || descriptor.isOrdered(row.values.back()));
    }
    row.read = true;
    row.revision = revision;
    return true;
}

int VDSortKeyTable::compare(std::size_t a, std::size_t b) const
{
    const auto &descriptors = *descriptors_;
    for (std::size_t d = 0; d < descriptors.size(); ++d)
        if (const int result = descriptors[d].orderOf(rows_[a].values[d], rows_[b].values[d]); result != 0)
            return result;
    return 0;
}
