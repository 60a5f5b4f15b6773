/*
 * Checks how reply texts become records, by parsing each text and comparing a printed form of the
 * result. describeParse turns both outcomes into one string, so a refused text and a list of
 * records fit the same table of cases.
 */
#include "Client/Server/VDXMLRPCReplyParser.hpp"

#include <gtest/gtest.h>

namespace {

std::string describeParse(const std::string &text)
{
    auto parsed = VDXMLRPCReplyParser::parse(text);
    if (std::holds_alternative<VDXMLRPCReplyParser::ParseFailure>(parsed))
        return "parse error";
    return VDXMLRPCReplyParser::describe(Platform::Value(std::get<Platform::Array>(parsed)));
}

// A record wrapped in `levels` elements.
std::string nestedReply(int levels)
{
    // All wrappers share one name, so appending the closing tags in the same order still gives
    // balanced XML.
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<x>";
        close += "</x>";
    }
    return "<R>" + open + "<Record><a>1</a></Record>" + close + "</R>";
}

} // namespace

TEST(VDXMLRPCReplyParserTest, RecordsFromReplyTexts)
{
    struct Case {
        const char *name;
        std::string text;
        std::string records;
    };
    // Braces hold one record and inner parentheses the list made from a MetaRecord, where an empty
    // item stays as an empty record. A Record inside a Record becomes a plain field, here Record =
    // 1, with the text of all it holds. The last two cases bracket the depth limit: 50 levels must
    // parse, 100000 must be refused as a parse error.
    const Case cases[] = {
        {"records in document order",
         "<R><Record><result>0</result></Record><x><Record><a>1</a></Record></x></R>",
         "({result = 0}, {a = 1})"},
        {"the root is never a record", "<Record><result>5</result></Record>", "()"},
        {"a later namesake replaces", "<R><Record><a>1</a><a>2</a></Record></R>", "({a = 2})"},
        {"text of all descendants", "<R><Record><a>x<b>y</b>z</a><e/></Record></R>", "({a = xyz; e = })"},
        {"nested records are not records", "<R><Record><Record><a>1</a></Record></Record></R>",
         "({Record = 1})"},
        {"meta record of three, one empty",
         "<R><MetaRecord><i><p>1</p></i><i/><i><p>3</p></i></MetaRecord></R>", "(({p = 1}, {}, {p = 3}))"},
        {"escaped CR before LF loses the LF", "<R><Record><a>x&#13;\ny&#13;z</a></Record></R>",
         "({a = x\ry\rz})"},
        {"stray ampersand repaired", "<R><Record><a>Tom & Jerry</a></Record></R>", "({a = Tom & Jerry})"},
        {"unclosed elements closed", "<R><Record><a>1</a></Record>", "({a = 1})"},
        {"no document", "", "parse error"},
        {"not XML", "<<R", "parse error"},
        {"an external entity is never loaded",
         "<!DOCTYPE R [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><R><Record><a>&e;</a></Record></R>",
         "({a = &e;})"},
        {"nested as deep as real replies", nestedReply(50), "({a = 1})"},
        {"nested past any real reply", nestedReply(100000), "parse error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeParse(c.text), c.records);
    }
}
