/*
 * Builds the window-opening scripts and the addresses they open. A product id is percent-encoded
 * into the review address first, and the whole address is then quoted as a script literal, so each
 * layer escapes for its own reader.
 */
#include "Client/Server/VDStorePageScripts.hpp"

#include <cctype>
#include <cstdio>

std::string VDPercentEncodeComponent(std::string_view text)
{
    std::string encoded;
    // Bytes are taken as unsigned because std::isalnum is undefined for negative values. Text is
    // encoded byte by byte: a space gives "%20", and a two-byte UTF-8 letter gives two escapes.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

std::string VDJavaScriptStringLiteral(std::string_view text)
{
    std::string literal = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            // These separators are the UTF-8 bytes E2 80 A8 and E2 80 A9; the length check keeps a
            // cut-off sequence at the end from being read past.
            literal += escape;
        } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            // Line and paragraph separators end a line in older script engines.
            literal += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            // Skips the two continuation bytes; the loop's own step skips the first.
            i += 2;
        } else {
            literal += static_cast<char>(c);
        }
    }
    return literal + "\"";
}

std::string VDReviewWindowScript(const std::string &address)
{
    return "window.open(" + VDJavaScriptStringLiteral(address) +
           ",\"Review\",\"width=570,height=320,resizable=yes,status=no,titlebar=no,toolbar=no,menubar=no,"
           "location=no\");";
}

std::string VDCartWindowScript(const std::string &address)
{
    return "window.open(" + VDJavaScriptStringLiteral(address) +
           ",\"Checkout\",\"width=750,height=290,resizable=yes,status=no,titlebar=no,toolbar=no,menubar=no,"
           "location=no\");";
}

std::string VDReviewPageAddress(const std::string &format, const std::string &productID)
{
    std::string address = format;
    // The first "{}" alone is filled, and a format without one comes back unchanged.
    // "review/?pid={}" with "A 1" gives "review/?pid=A%201".
    if (const auto field = address.find("{}"); field != std::string::npos)
        address.replace(field, 2, VDPercentEncodeComponent(productID));
    return address;
}
