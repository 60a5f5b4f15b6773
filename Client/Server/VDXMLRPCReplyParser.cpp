/*
 * Turns a reply text into records in stages: line endings are mended, pugixml builds a tree (a
 * second time from escaped text if the first load fails), the depth of the tree is measured, and
 * walk collects the records below the root. The measuring has to come before the collecting,
 * because walk, recordOf and appendText follow the tree by recursion. The functions that read a
 * result code and describe a value work on finished values and share no state with the parsing.
 */
#include "Client/Server/VDXMLRPCReplyParser.hpp"

#include "Platform/Core/NestingLimit.hpp"

#include <cctype>
#include <climits>
#include <cstring>
#include <pugixml.hpp>

namespace {

// The code a nesting-limited XML parser gives a document deeper than its limit.
constexpr long tooDeepStatus = 1;

// Walks the tree without recursion, so that a deep document is measured, not followed.
bool nestedDeeperThan(pugi::xml_node root, int limit)
{
    // The document node counts as depth 0 and text nodes count as a level. With a limit of 2,
    // <a><b>x</b></a> is too deep: a is 1, b is 2 and the text x is 3.
    int depth = 0;
    pugi::xml_node node = root;
    while (node) {
        if (pugi::xml_node child = node.first_child()) {
            if (++depth > limit)
                return true;
            node = child;
            continue;
        }
        // Climbs from a leaf until some node has a next sibling, giving back one level per step.
        // Stopping at root keeps the walk inside the subtree it was given.
        while (node && node != root && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
    return false;
}

// Joins the text of all descendants in document order and drops the markup, so <a>x<b>y</b>z</a>
// yields "xyz".
void appendText(pugi::xml_node node, std::string &out)
{
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
        else if (child.type() == pugi::node_element)
            appendText(child, out);
    }
}

Platform::Dictionary recordOf(pugi::xml_node node)
{
    Platform::Dictionary record;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        std::string text;
        appendText(child, text);
        record[child.name()] = Platform::Value(std::move(text)); // a later namesake replaces
    }
    return record;
}

// Elements with other names are only passed through, so records are found at any depth below them.
// The inside of a Record is not searched again: a Record nested in one becomes a text field of the
// outer record.
void walk(pugi::xml_node node, Platform::Array &records)
{
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "Record") == 0) {
            records.emplace_back(recordOf(child));
        } else if (std::strcmp(child.name(), "MetaRecord") == 0) {
            Platform::Array list;
            for (pugi::xml_node item : child.children()) {
                const auto type = item.type();
                // A bare text item has no child elements, so it adds an empty dictionary and still
                // takes a place in the list.
                if (type == pugi::node_element || type == pugi::node_pcdata || type == pugi::node_cdata)
                    list.emplace_back(recordOf(item));
            }
            records.emplace_back(std::move(list));
        } else {
            walk(child, records);
        }
    }
}

// Escapes each "&" that does not begin an entity or character reference.
std::string escapeStrayAmpersands(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        std::size_t j = i + 1;
        if (j < text.size() && text[j] == '#')
            ++j;
        const std::size_t nameStart = j;
        while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j])))
            ++j;
        // At least one letter or digit must stand between the "&" (or "&#") and the ";". So "a&b
        // c" becomes "a&amp;b c", while "&lt;" and "&#13;" stay as they are.
        const bool reference = j > nameStart && j < text.size() && text[j] == ';';
        out += reference ? "&" : "&amp;";
    }
    return out;
}

// Each load replaces the tree and the status left by the one before.
bool load(pugi::xml_document &document, const std::string &text, pugi::xml_parse_result &result)
{
    // parse_default reads no DOCTYPE and resolves only the predefined and numeric entities;
    // nothing external is ever loaded.
    result = document.load_buffer(text.data(), text.size(), pugi::parse_default);
    // Elements left open at the end are closed, as a tidying parser does.
    return result || (result.status == pugi::status_end_element_mismatch && document.document_element());
}

} // namespace

std::variant<Platform::Array, VDXMLRPCReplyParser::ParseFailure> VDXMLRPCReplyParser::parse(std::string text)
{
    // An escaped carriage return before a line feed keeps the return and loses the feed.
    const std::string crlf = "&#13;\n";
    // The escaped return is five characters long, so at + 5 is the line feed, and also where the
    // search goes on after the erasure.
    for (std::size_t at = text.find(crlf); at != std::string::npos; at = text.find(crlf, at + 5))
        text.erase(at + 5, 1);

    pugi::xml_document document;
    pugi::xml_parse_result result;
    if (!load(document, text, result)) {
        // Saved because the second load overwrites result; a failure then reports the status of
        // the text before escaping.
        const auto firstStatus = result.status;
        if (!load(document, escapeStrayAmpersands(text), result))
            return ParseFailure{static_cast<long>(firstStatus)};
    }
    if (nestedDeeperThan(document, Platform::maximumNestingDepth))
        return ParseFailure{tooDeepStatus};
    Platform::Array records;
    walk(document.document_element(), records);
    return records;
}

std::int32_t VDXMLRPCReplyParser::resultCode(const Platform::Value &record)
{
    const Platform::Value &value = record["result"];
    const std::string text = value.stringValue();
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long number = 0;
    // Reading stops at the first character that is not a digit, so " -12abc" gives -12. Holding
    // the number at 2147483648, one above INT_MAX, keeps long digit runs from overflowing and
    // still lets a negative value reach INT_MIN.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        number = number * 10 + (text[i] - '0');
        if (number > static_cast<long long>(INT_MAX) + 1)
            number = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<std::int32_t>(-number < INT_MIN ? INT_MIN : -number);
    return static_cast<std::int32_t>(number > INT_MAX ? INT_MAX : number);
}

std::string VDXMLRPCReplyParser::describe(const Platform::Value &value)
{
    switch (value.type()) {
    case Platform::Value::Type::Array: {
        std::string out = "(";
        for (const auto &element : *value.array())
            out += (out.size() > 1 ? ", " : "") + describe(element);
        return out + ")";
    }
    case Platform::Value::Type::Dictionary: {
        std::string out = "{";
        for (const auto &[key, member] : *value.dictionary())
            out += (out.size() > 1 ? "; " : "") + key + " = " + describe(member);
        return out + "}";
    }
    case Platform::Value::Type::Null:
        return "(null)";
    default:
        // An empty string is shown as empty; "<value>" marks a value of another type that has no
        // text form.
        return value.stringValue().empty() && !value.isString() ? "<value>" : value.stringValue();
    }
}
