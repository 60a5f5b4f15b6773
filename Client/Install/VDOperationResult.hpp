#pragma once
// The one array an install-side job hands back: the game first, then its results in a fixed
// order (an integer code, then an error). An absent error is simply not there.

#include "Client/Install/VDInstallGame.hpp"
#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct VDOperationResult {
    std::shared_ptr<VDInstallGame> game;
    std::vector<std::variant<std::int64_t, Platform::Error>> results;

    // Elements of the array, the game included.
    std::size_t count() const { return 1 + results.size(); }

    // Element `index` of the array (1 is the first result) as an integer or an error.
    std::optional<std::int64_t> integerAt(std::size_t index) const
    {
        if (index == 0 || index > results.size())
            return std::nullopt;
        if (const auto *value = std::get_if<std::int64_t>(&results[index - 1]))
            return *value;
        return std::nullopt;
    }
    std::optional<Platform::Error> errorAt(std::size_t index) const
    {
        if (index == 0 || index > results.size())
            return std::nullopt;
        if (const auto *value = std::get_if<Platform::Error>(&results[index - 1]))
            return *value;
        return std::nullopt;
    }
};
