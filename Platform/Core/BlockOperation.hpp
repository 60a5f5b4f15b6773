#pragma once
// An operation whose work is a function.

#include "Platform/Core/Operation.hpp"

#include <functional>
#include <utility>

namespace Platform {

class BlockOperation final : public Operation {
public:
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}
    void main() override
    {
        if (block_)
            block_();
    }

private:
    std::function<void()> block_;
};

} // namespace Platform
