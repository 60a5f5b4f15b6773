#pragma once
// A look at property-list bytes before libplist reads them. libplist follows nesting by
// recursion, expands shared objects of a binary list once per reference and aborts the
// process on a dictionary key holding a NUL, and cuts XML text at a raw NUL; a document that
// would make it do any of these is refused here instead.

#include "Platform/Core/Value.hpp"

#include <string>

namespace Platform::PropertyList {

// Empty when libplist may read the bytes, else why not.
std::string screeningFailure(const Data &bytes);

} // namespace Platform::PropertyList
