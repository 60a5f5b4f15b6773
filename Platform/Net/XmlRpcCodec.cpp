/*
 * Turns Value trees into XML-RPC documents and back. The encode methods build a pugixml document
 * in memory, with appendValue recursing through arrays and dictionaries, and print it to one
 * string. The decode methods parse the text, check the name of the root element and let readValue
 * rebuild the values; the first error ends the decoding and is handed up to the caller.
 */
#include "Platform/Net/XmlRpcCodec.hpp"

#include "Platform/Core/NestingLimit.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <pugixml.hpp>
#include <sstream>

namespace Platform {

namespace {

Error codecError(std::int64_t code, std::string message)
{
    return Error{XmlRpcCodec::errorDomain, code, std::move(message), {}};
}

const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const Data &data)
{
    std::string out;
    // Each started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        // Up to three bytes are packed into 24 bits and cut into four 6-bit indexes. Missing bytes
        // count as zero, and the characters that would hold only them become '='. The single byte
        // 77 gives the indexes 19 and 16, so the output is "TQ==".
        const std::uint32_t n = (std::uint32_t(data[i]) << 16) |
                                (i + 1 < data.size() ? std::uint32_t(data[i + 1]) << 8 : 0) |
                                (i + 2 < data.size() ? std::uint32_t(data[i + 2]) : 0);
        out += base64Alphabet[(n >> 18) & 63];
        out += base64Alphabet[(n >> 12) & 63];
        out += i + 1 < data.size() ? base64Alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? base64Alphabet[n & 63] : '=';
    }
    return out;
}

// Collects 6 bits per character and emits a byte as soon as 8 are held. Padding and white space
// are skipped wherever they stand, bits left over at the end are dropped, and another character
// outside the alphabet fails the whole text. "TQ==" brings in 12 bits: the byte 77 and 4 spare
// bits.
std::optional<Data> base64Decode(std::string_view text)
{
    Data out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=' || std::isspace(static_cast<unsigned char>(c)))
            continue;
        const char *p = std::strchr(base64Alphabet, c);
        // strchr also finds the terminating zero of the alphabet, so a NUL character needs its own
        // test.
        if (!p || c == '\0')
            return std::nullopt;
        // Bits pushed out at the top of the buffer belong to bytes already emitted, so the buffer
        // never needs clearing.
        buffer = (buffer << 6) | std::uint32_t(p - base64Alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

// The wire form has a four-digit year: a date outside 0001-01-01 … 9999-12-31 is written as
// the nearest date it can hold, so that everything written reads back as written.
std::string formatDate(const Date &date)
{
    using namespace std::chrono;
    constexpr double earliest =
        static_cast<double>(sys_seconds{sys_days{year{1} / January / 1}}.time_since_epoch().count());
    constexpr double latest = static_cast<double>(
        sys_seconds{sys_days{year{9999} / December / 31} + hours{23} + minutes{59} + seconds{59}}
            .time_since_epoch()
            .count());
    // std::clamp does not bring a NaN into range, and casting one to an integer is undefined, so a
    // NaN is written as the start of 1970.
    const double wanted = std::isnan(date.secondsSince1970) ? 0.0 : date.secondsSince1970;
    // Rounding down rather than toward zero keeps times before 1970 in their own second: -0.5
    // becomes -1, written as 19691231T23:59:59. Clamping comes before the cast, so infinities and
    // huge values fit the integer too.
    const sys_seconds moment{
        seconds{static_cast<std::int64_t>(std::floor(std::clamp(wanted, earliest, latest)))}};
    // Rounding down to the day keeps the time of day from going negative: second -1 is day -1 plus
    // 86399 seconds.
    const sys_days day = floor<days>(moment);
    const year_month_day calendar{day};
    const hh_mm_ss time{moment - day};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02u%02uT%02d:%02d:%02d", static_cast<int>(calendar.year()),
                  static_cast<unsigned>(calendar.month()), static_cast<unsigned>(calendar.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

// Adds one value element under parent, holding a single child named after the type. Arrays and
// dictionaries call this again for their members, with the data or member element as the new
// parent.
void appendValue(pugi::xml_node parent, const Value &value)
{
    pugi::xml_node node = parent.append_child("value");
    switch (value.type()) {
    case Value::Type::Null:
        node.append_child("nil");
        break;
    case Value::Type::String:
        node.append_child("string").text().set(value.string()->c_str());
        break;
    case Value::Type::Integer: {
        // The int element is limited to 32 bits, so larger numbers go out as i8: 2147483647 is
        // sent as int, 2147483648 as i8. readValue takes both names alike.
        const auto i = value.integerValue();
        const bool fits =
            i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max();
        node.append_child(fits ? "int" : "i8").text().set(std::to_string(i).c_str());
        break;
    }
    case Value::Type::Real: {
        char buffer[64];
        // Seventeen significant digits are enough to tell any two finite doubles apart; fewer
        // could read back as a neighbouring value.
        std::snprintf(buffer, sizeof buffer, "%.17g", value.doubleValue());
        node.append_child("double").text().set(buffer);
        break;
    }
    case Value::Type::Boolean:
        node.append_child("boolean").text().set(value.boolValue() ? "1" : "0");
        break;
    case Value::Type::Date:
        node.append_child("dateTime.iso8601").text().set(formatDate(*value.date()).c_str());
        break;
    case Value::Type::Data:
        node.append_child("base64").text().set(base64Encode(*value.data()).c_str());
        break;
    case Value::Type::Array: {
        pugi::xml_node data = node.append_child("array").append_child("data");
        for (const Value &element : *value.array())
            appendValue(data, element);
        break;
    }
    case Value::Type::Dictionary: {
        pugi::xml_node structure = node.append_child("struct");
        for (const auto &[key, member] : *value.dictionary()) {
            pugi::xml_node entry = structure.append_child("member");
            entry.append_child("name").text().set(key.c_str());
            appendValue(entry, member);
        }
        break;
    }
    }
}

std::string print(const pugi::xml_document &document)
{
    std::ostringstream out;
    // The raw format adds no indentation or line breaks between elements.
    document.save(out, "", pugi::format_raw);
    return out.str();
}

pugi::xml_document newDocument()
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    return document;
}

std::optional<Date> parseDate(std::string_view text)
{
    std::tm tm{};
    const std::string copy(text);
    // Tries the compact form first, then the one with dashes: in 1998-07-17T14:08:55 the first
    // pattern fails at the dash after the year. Only a null result counts as a mismatch, so text
    // after the seconds, such as a Z, is accepted.
    const char *end = strptime(copy.c_str(), "%Y%m%dT%H:%M:%S", &tm);
    if (!end)
        end = strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    if (!end)
        return std::nullopt;
    // timegm takes the fields as UTC, matching formatDate; mktime would shift them by the local
    // time zone.
    return Date{static_cast<double>(timegm(&tm))};
}

// Reads one value element, whose first child element names the type. A value with no child element
// is untyped and taken as a string. pugixml answers a lookup of a missing element with a null
// node, and such a node reads here as an empty string.
Result<Value> readValue(pugi::xml_node node, int depth = 0)
{
    // Each level of nesting uses stack space, so the limit turns an overly deep document into an
    // error instead of a stack overflow. The outermost value has depth 0.
    if (depth > maximumNestingDepth)
        return codecError(2, "The value is nested too deeply");
    pugi::xml_node typed = node.first_child();
    // Skips text and comments that stand before the type element, such as the line breaks of an
    // indented document.
    while (typed && typed.type() != pugi::node_element)
        typed = typed.next_sibling();
    if (!typed)
        return Value(std::string(node.text().get()));
    const std::string type = typed.name();
    const char *text = typed.text().get();
    if (type == "string")
        return Value(std::string(text));
    if (type == "int" || type == "i4" || type == "i8")
        return Value(static_cast<std::int64_t>(std::strtoll(text, nullptr, 10)));
    if (type == "boolean")
        return Value(std::strtol(text, nullptr, 10) != 0);
    if (type == "double")
        return Value(std::strtod(text, nullptr));
    if (type == "nil")
        return Value();
    if (type == "dateTime.iso8601") {
        if (auto date = parseDate(text))
            return Value(*date);
        return codecError(2, "Bad date value");
    }
    if (type == "base64") {
        if (auto data = base64Decode(text))
            return Value(std::move(*data));
        return codecError(2, "Bad base64 value");
    }
    if (type == "array") {
        Array array;
        // Without a data element there is nothing to iterate, and the result is an empty array.
        for (pugi::xml_node element : typed.child("data").children("value")) {
            auto value = readValue(element, depth + 1);
            if (!value)
                return value.error();
            array.push_back(std::move(*value));
        }
        return Value(std::move(array));
    }
    if (type == "struct") {
        Dictionary dictionary;
        for (pugi::xml_node member : typed.children("member")) {
            auto value = readValue(member.child("value"), depth + 1);
            if (!value)
                return value.error();
            // A member name that occurs twice keeps its last value.
            dictionary[member.child_value("name")] = std::move(*value);
        }
        return Value(std::move(dictionary));
    }
    return codecError(2, "Unknown value type " + type);
}

// The caller supplies the document because the returned node is only a handle into it: the
// document must outlive the node. The body is copied while loading and need not be kept.
Result<pugi::xml_node> loadRoot(pugi::xml_document &document, std::string_view body, const char *rootName)
{
    // parse_default reads no DOCTYPE and resolves only the predefined and numeric entities.
    const pugi::xml_parse_result parsed = document.load_buffer(body.data(), body.size(), pugi::parse_default);
    if (!parsed)
        return codecError(1, parsed.description());
    pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), rootName) != 0)
        return codecError(2, std::string("Expected ") + rootName);
    return root;
}

} // namespace

// Parameters are written in order, each in its own param element; an empty array still produces an
// empty params element.
std::string XmlRpcCodec::encodeCall(std::string_view method, const Array &params)
{
    pugi::xml_document document = newDocument();
    pugi::xml_node call = document.append_child("methodCall");
    call.append_child("methodName").text().set(std::string(method).c_str());
    pugi::xml_node list = call.append_child("params");
    for (const Value &param : params)
        appendValue(list.append_child("param"), param);
    return print(document);
}

std::string XmlRpcCodec::encodeResponse(const Value &value)
{
    pugi::xml_document document = newDocument();
    appendValue(document.append_child("methodResponse").append_child("params").append_child("param"), value);
    return print(document);
}

// A fault is an ordinary struct placed under fault instead of params, so appendValue can write it,
// and decodeResponse looks it up by the same two keys.
std::string XmlRpcCodec::encodeFault(std::int64_t code, std::string_view message)
{
    pugi::xml_document document = newDocument();
    Dictionary fault{{"faultCode", Value(code)}, {"faultString", Value(std::string(message))}};
    appendValue(document.append_child("methodResponse").append_child("fault"), Value(std::move(fault)));
    return print(document);
}

Result<XmlRpcReply> XmlRpcCodec::decodeResponse(std::string_view body)
{
    pugi::xml_document document;
    auto root = loadRoot(document, body, "methodResponse");
    if (!root)
        return root.error();
    XmlRpcReply reply;
    // The fault is looked for first; when there is one, params is not read and the reply's value
    // keeps its default.
    if (pugi::xml_node fault = root->child("fault")) {
        auto value = readValue(fault.child("value"));
        if (!value)
            return value.error();
        reply.fault =
            XmlRpcFault{(*value)["faultCode"].integerValue(), (*value)["faultString"].stringValue()};
        return reply;
    }
    // A lookup on a null node gives another null node, so the one test below covers every missing
    // level of the chain.
    pugi::xml_node value = root->child("params").child("param").child("value");
    if (!value)
        return reply; // a response without a value
    auto decoded = readValue(value);
    if (!decoded)
        return decoded.error();
    reply.value = std::move(*decoded);
    return reply;
}

Result<XmlRpcCall> XmlRpcCodec::decodeCall(std::string_view body)
{
    pugi::xml_document document;
    auto root = loadRoot(document, body, "methodCall");
    if (!root)
        return root.error();
    XmlRpcCall call;
    call.method = root->child_value("methodName");
    // One unreadable parameter fails the whole call, so a caller never gets a shortened list.
    for (pugi::xml_node param : root->child("params").children("param")) {
        auto value = readValue(param.child("value"));
        if (!value)
            return value.error();
        call.params.push_back(std::move(*value));
    }
    return call;
}

} // namespace Platform
