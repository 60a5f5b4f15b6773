#pragma once
// An error value: the domain is the name of the raising class, the code a small integer.

#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <string>

namespace Platform {

struct Error {
    std::string domain;
    std::int64_t code = 0;
    std::string message;
    Dictionary userInfo;

    // The text shown to users and logged: the message, or "<domain> error <code>".
    std::string localizedDescription() const;
};

} // namespace Platform
