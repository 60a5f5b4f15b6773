// Replies of the store: both reply readers take any text; a value the codec reads is written
// and read again.

#include "Client/Server/VDXMLRPCReplyParser.hpp"
#include "Platform/Net/XmlRpcCodec.hpp"
#include "tests/fuzz/FuzzCheck.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    auto records = VDXMLRPCReplyParser::parse(text);
    if (auto *list = std::get_if<Platform::Array>(&records))
        (void)VDXMLRPCReplyParser::describe(Platform::Value(*list));

    auto reply = Platform::XmlRpcCodec::decodeResponse(text);
    if (reply && !reply->fault)
        FUZZ_CHECK(
            Platform::XmlRpcCodec::decodeResponse(Platform::XmlRpcCodec::encodeResponse(reply->value)));
    (void)Platform::XmlRpcCodec::decodeCall(text);
    return 0;
}
