#pragma once
// Whoever receives a job's result array. A selector names the member; a delegate that does
// not implement it answers an empty function, and then nothing is delivered.

#include "Client/Install/VDOperationResult.hpp"

#include <functional>
#include <string>

class VDOperationDelegate {
public:
    using Handler = std::function<void(const VDOperationResult &)>;
    virtual ~VDOperationDelegate() = default;
    virtual Handler handlerForSelector(const std::string &selector) = 0;
};
