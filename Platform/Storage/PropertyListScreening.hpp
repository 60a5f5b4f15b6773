#pragma once
// A look at property-list bytes before libplist reads them. libplist follows nesting by
// recursion, expands shared objects of a binary list once per reference and aborts the
// process on a dictionary key holding a NUL, and cuts XML text at a raw NUL; a document that
// would make it do any of these is refused here instead, and so is one holding more values
// than its reader wants.

#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <string>

namespace Platform::PropertyList {

struct Screening {
    // Empty when libplist may read the bytes, else why not.
    std::string failure;
    // The list holds more values than were allowed (counted as PropertyList::parse says).
    bool tooManyValues = false;
    // The keys its dictionaries name in the text, each as often as libplist reads it: fewer
    // entries in what libplist makes of it means a key named twice (the last kept) or one
    // without a value (dropped).
    std::uint64_t dictionaryKeys = 0;
};

Screening screen(const Data &bytes, std::uint64_t maximumValues);

} // namespace Platform::PropertyList
