#include "Client/Games/VDTagMask.hpp"

#include "Client/Games/VDGame.hpp"

#include <algorithm>

VDTagMask::VDTagMask(const std::vector<std::string> &tags)
{
    for (const auto &tag : tags) {
        // A tag no record held yet has no bit: asked of each record by name.
        if (const std::uint32_t bit = VDGame::commonTagBit(tag) | VDGame::namedTagBit(tag))
            commonBits_ |= bit;
        else
            others_.push_back(tag);
    }
}

bool VDTagMask::matchesAny(const VDGame &game) const
{
    if ((game.commonTagBits() & commonBits_) != 0)
        return true;
    return std::any_of(others_.begin(), others_.end(),
                       [&](const std::string &tag) { return game.isTaggedWith(tag); });
}
