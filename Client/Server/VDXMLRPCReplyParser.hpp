#pragma once
// Turns the store's reply text into reply records: an array in document order whose entries
// are a "Record" (a dictionary of its child elements' texts) or a "MetaRecord" (an array of
// such dictionaries, one per child). Every value is a string. The root element is never a
// record itself.

#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <string>
#include <variant>

class VDXMLRPCReplyParser {
  public:
    struct ParseFailure {
        long code = 0; // the parser's status code
    };

    // Records (possibly none), or the failure of a text that does not parse even after repair.
    static std::variant<Platform::Array, ParseFailure> parse(std::string text);

    // "result" of a record read as a signed 32-bit integer from its leading decimal digits;
    // 0 when absent, not a dictionary, or without digits.
    static std::int32_t resultCode(const Platform::Value &record);
    static bool isSuccessResult(std::int32_t result) { return result >= 0 && result <= 20; }

    // A one-line description of a request dictionary or record, for logs.
    static std::string describe(const Platform::Value &value);
};
