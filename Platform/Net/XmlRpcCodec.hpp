#pragma once
// The XML-RPC wire format (methodCall / methodResponse documents) to and from Value, on
// pugixml. No DTD is read and no external entity is ever loaded.
//   string ↔ <string> (and untyped <value>), int64 ↔ <int>/<i4>/<i8>, bool ↔ <boolean>,
//   double ↔ <double>, Date ↔ <dateTime.iso8601> (UTC), Data ↔ <base64>,
//   Array ↔ <array>, Dictionary ↔ <struct>. A null value is sent as <nil/>.

#include "Platform/Core/Result.hpp"
#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

struct XmlRpcFault {
    std::int64_t code = 0;
    std::string message;
};

// A decoded response: either its one value or a fault.
struct XmlRpcReply {
    Value value;
    std::optional<XmlRpcFault> fault;
};

struct XmlRpcCall {
    std::string method;
    Array params;
};

class XmlRpcCodec {
  public:
    static constexpr const char *errorDomain = "XmlRpcCodec";

    static std::string encodeCall(std::string_view method, const Array &params);
    static std::string encodeResponse(const Value &value);
    static std::string encodeFault(std::int64_t code, std::string_view message);

    // Errors (domain XmlRpcCodec): 1 not XML, 2 not the expected document.
    static Result<XmlRpcReply> decodeResponse(std::string_view body);
    static Result<XmlRpcCall> decodeCall(std::string_view body);
};

} // namespace Platform
