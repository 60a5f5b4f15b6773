/*
 * Checks property list reading and writing in XML and binary form, both through files and on bytes
 * in memory. Values built by sample() go through serialize and parse and must come back equal,
 * while hand-made bytes reach cases that serialize would not produce: odd XML, shared or
 * self-referring binary objects, repeated keys and dates out of range. Plain parsing, parsing with
 * a bound on the number of values, and file reading with a bound on bytes are held to different
 * rules, and the error code tells which rule refused the input.
 */
#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/PropertyList.hpp"
#include "tests/support/HandMadePlist.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

Data bytesOf(std::string_view text)
{
    return Data(text.begin(), text.end());
}

// Both formats have to hold these values without loss, so the dates are whole seconds and 0.25 is
// exact in binary floating point. The integer limits, the empty containers and the markup
// characters in the first string are the edges of the round trip.
Value sample()
{
    return Value(Dictionary{
        {"string", Value("caf\u00e9 <&> \"quoted\"")},
        {"empty", Value("")},
        {"negative", Value(std::int64_t{-42})},
        {"min", Value(std::numeric_limits<std::int64_t>::min())},
        {"max", Value(std::numeric_limits<std::int64_t>::max())},
        {"real", Value(0.25)},
        {"yes", Value(true)},
        {"no", Value(false)},
        {"date", Value(Date{1'600'000'000.0})},
        {"before2001", Value(Date{86400.0})},
        {"data", Value(Data{0, 1, 2, 253, 254, 255})},
        {"nested", Value(Array{Value(1), Value(Array{}), Value(Dictionary{{"k", Value("v")}})})},
        {"emptyDict", Value(Dictionary{})},
    });
}

} // namespace

TEST(PropertyList, RoundTripsEveryTypeInBothFormats)
{
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        SCOPED_TRACE(format == PropertyList::Format::Xml ? "xml" : "binary");
        auto bytes = PropertyList::serialize(sample(), format);
        ASSERT_TRUE(bytes);
        auto back = PropertyList::parse(*bytes);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, sample());
        // The kinds are checked apart from equality, so that an integer, a boolean or a real that
        // comes back as another kind is reported by itself.
        EXPECT_TRUE((*back)["negative"].isInteger());
        EXPECT_TRUE((*back)["yes"].isBool());
        EXPECT_TRUE((*back)["real"].isReal());
    }
}

TEST(PropertyList, DatesCountFrom2001InTheFile)
{
    // 2001-01-01 00:00:00 UTC is 0 in a property list and 978307200 since 1970.
    const char *xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>d</key><date>2020-09-13T12:26:40Z</date></dict></plist>)";
    auto parsed = PropertyList::parse(bytesOf(xml));
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(parsed->operator[]("d").date());
    // Seconds since 1970 are what Date holds, so the reader adds the offset: 1,600,000,000 is
    // 621,692,800 seconds after 2001 plus 978,307,200.
    EXPECT_DOUBLE_EQ(parsed->operator[]("d").date()->secondsSince1970, 1'600'000'000.0);

    auto written = PropertyList::serialize(Value(Dictionary{{"d", Value(Date{1'600'000'000.0})}}));
    ASSERT_TRUE(written);
    EXPECT_NE(std::string(written->begin(), written->end()).find("<date>2020-09-13T12:26:40Z</date>"), std::string::npos);

    // Binary keeps fractions of a second after 2001; before it, whole seconds.
    for (auto [when, expected] : {std::pair{978307200.0, 978307200.0}, {1'600'000'000.5, 1'600'000'000.5},
                                  {86400.25, 86400.0}, {978307189.75, 978307190.0}}) {
        // Before 2001 the expected result is the nearest whole second, counted from 2001:
        // 978307189.75 is -10.25 there and becomes -10, which is 978307190. Likewise 86400.25
        // becomes 86400, where cutting off the fraction towards 2001 would give 86401.
        auto binary = PropertyList::serialize(Value(Date{when}), PropertyList::Format::Binary);
        ASSERT_TRUE(binary);
        auto back = PropertyList::parse(*binary);
        ASSERT_TRUE(back && back->date());
        EXPECT_NEAR(back->date()->secondsSince1970, expected, 1e-6) << when;
    }

    // A binary date written elsewhere 9.75 s before 2001 (big-endian double -9.75).
    Data foreign = bytesOf("bplist00");
    // One date object, the marker 0x33 and eight bytes, starts at offset 8 just after the header.
    // The last byte, 0x08, is already the offset table, whose single entry points back to that
    // object.
    for (std::uint8_t b : {0x33, 0xC0, 0x23, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08})
        foreign.push_back(b);
    foreign.resize(foreign.size() + 6, 0);
    for (std::uint8_t b : {1, 1})
        foreign.push_back(b);
    // The trailer ends with three 64-bit big-endian numbers: one object, object 0 on top, and the
    // offset table at 17, which is the 8 header bytes plus the 9 of the date.
    for (std::uint64_t field : {1, 0, 17})
        for (int shift = 56; shift >= 0; shift -= 8)
            foreign.push_back(static_cast<std::uint8_t>(field >> shift));
    auto parsedForeign = PropertyList::parse(foreign);
    ASSERT_TRUE(parsedForeign && parsedForeign->date());
    EXPECT_NEAR(parsedForeign->date()->secondsSince1970, 978307200.0 - 9.75, 1e-6);
}

TEST(PropertyList, RejectsBadInputAndUnstorableValues)
{
    // The inputs fail at different stages: nothing to read, no known format, XML that stops inside
    // a dictionary, and a binary header with too few bytes after it for a trailer. They share one
    // error code.
    for (const char *bad : {"", "not a plist", "<?xml version=\"1.0\"?><plist><dict><key>a</key>", "bplist00\x01\x02"}) {
        SCOPED_TRACE(bad);
        auto parsed = PropertyList::parse(bytesOf(bad));
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().domain, PropertyList::errorDomain);
        EXPECT_EQ(parsed.error().code, PropertyList::NotAPropertyList);
    }
    // A null is refused on its own and inside an array, so the check has to go down into
    // containers. The explicit lengths 3 and 2 keep the NUL inside the string and the key, where a
    // plain literal would end at it. The byte E9 followed by a space is not valid UTF-8.
    for (const Value &bad :
         {Value(), Value(Array{Value(1), Value()}), Value(Date{1e12}), Value(std::string("a\0b", 3)),
          Value("Caf\xe9 Tycoon"), Value(Dictionary{{std::string("k\0", 2), Value(1)}})}) {
        auto bytes = PropertyList::serialize(bad);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().code, PropertyList::UnsupportedValue);
    }
}

TEST(PropertyList, FilesAreWrittenAtomicallyAndReadBack)
{
    const auto folder = OrvelleTest::makeTemporaryFolder("plist");
    const auto path = folder / "Values.plist";
    ASSERT_TRUE(PropertyList::writeFile(path, sample(), PropertyList::Format::Binary, 0600));
    auto back = PropertyList::readFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());

    auto missing = PropertyList::readFile(folder / "none.plist");
    ASSERT_FALSE(missing);
    // A file that does not exist keeps its file error, so callers can tell "no file yet" from a
    // file that is there but cannot be parsed.
    EXPECT_TRUE(AtomicFile::isNotFound(missing.error()));

    ASSERT_TRUE(AtomicFile::writeFile(folder / "broken.plist", std::string_view("<plist><dict>")));
    auto broken = PropertyList::readFile(folder / "broken.plist");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().code, PropertyList::NotAPropertyList);
    // The parser sees only bytes, so readFile has to add the file name for the message to say
    // which file is damaged.
    EXPECT_NE(broken.error().message.find("broken.plist"), std::string::npos);
}

namespace {

// Takes seconds since 2001, not since 1970 as Date does. The bits of the double are written from
// the highest byte down, as the binary format wants them whatever the byte order of the machine,
// and wrapped as a document with this one object.
Data binaryDate(double since2001)
{
    const auto bits = std::bit_cast<std::uint64_t>(since2001);
    Data object{0x33};
    for (int shift = 56; shift >= 0; shift -= 8)
        object.push_back(static_cast<std::uint8_t>(bits >> shift));
    return OrvelleTest::binaryPlist({object});
}

} // namespace

TEST(PropertyList, RefusesDocumentsTheLibraryCannotReadSafely)
{
    // Each array holds the next one twice: a few hundred bytes that would expand to 2^40 nodes.
    std::vector<Data> doubling;
    // Object i refers twice to object i + 1, so object 0 leads to object 1 and object 39 to object
    // 40, the integer added after the loop. Following each reference separately would reach that
    // integer 2^40 times.
    for (std::uint8_t i = 0; i < 40; ++i)
        doubling.push_back({0xA2, std::uint8_t(i + 1), std::uint8_t(i + 1)});
    doubling.push_back({0x10, 0x01});

    // The NUL cases put it in a key, a top string, an array item and a dictionary value, because
    // each is reached by another path through the document. For raw NULs in XML the lengths 63 and
    // 49 are those of the whole texts; without them the literals would stop at the NUL.
    const struct {
        const char *name;
        Data bytes;
    } cases[] = {
        {"XML nested 40,000 deep", OrvelleTest::nestedXmlArrays(40000)},
        {"binary nested 500,000 deep", OrvelleTest::nestedBinaryArrays(500000)},
        {"binary nested one level too deep", OrvelleTest::nestedBinaryArrays(65)},
        {"a UTF-16 key holding a NUL",
         OrvelleTest::binaryPlist({{0xD1, 1, 2}, {0x62, 0x00, 'a', 0x00, 0x00}, {0x10, 0x01}})},
        {"an ASCII key holding a NUL",
         OrvelleTest::binaryPlist({{0xD1, 1, 2}, {0x52, 'a', 0x00}, {0x10, 0x01}})},
        {"an ASCII string holding a NUL", OrvelleTest::binaryPlist({{0x53, 'a', 0x00, 'b'}})},
        {"a UTF-16 string in an array holding a NUL",
         OrvelleTest::binaryPlist({{0xA1, 1}, {0x62, 0x00, 'a', 0x00, 0x00}})},
        {"a dictionary value holding a NUL",
         OrvelleTest::binaryPlist({{0xD1, 1, 2}, {0x51, 'k'}, {0x52, 'a', 0x00}})},
        {"an array holding itself", OrvelleTest::binaryPlist({{0xA1, 0}})},
        {"an XML key holding a raw NUL",
         bytesOf(std::string("<plist version=\"1.0\"><dict><key>a\0b</key><true/></dict></plist>", 63))},
        {"an XML string holding a raw NUL",
         bytesOf(std::string("<plist version=\"1.0\"><string>a\0b</string></plist>", 49))},
        {"an XML key holding a NUL reference",
         bytesOf("<plist version=\"1.0\"><dict><key>a&#0;b</key><true/></dict></plist>")},
        {"shared arrays doubling at each level", OrvelleTest::binaryPlist(doubling)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = PropertyList::parse(c.bytes);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().code, PropertyList::NotAPropertyList);
    }

    // As deep as the limit, and wide documents whose text could mislead a count, still read.
    EXPECT_TRUE(PropertyList::parse(OrvelleTest::nestedBinaryArrays(64)));
    // Together with the refused case of 65 this fixes the nesting limit from both sides: 64 is
    // read, 65 is not.
    EXPECT_TRUE(PropertyList::parse(OrvelleTest::nestedXmlArrays(64)));
    // The comment holds a <dict> that never closes and the string holds brackets, so counting tags
    // or brackets in the raw text would go wrong. The 200 dictionaries open far more than 64
    // containers in total but nest only a few deep. With the string they make the 201 items
    // checked below.
    std::string wide = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><array><!-- <dict> --><string>Foo [Beta]</string>)";
    for (int i = 0; i < 200; ++i)
        wide += "<dict><key>a</key><array><dict/><array/></array></dict>";
    wide += "</array></plist>";
    auto parsedWide = PropertyList::parse(bytesOf(wide));
    ASSERT_TRUE(parsedWide) << parsedWide.error().message;
    EXPECT_EQ(parsedWide->array()->size(), 201u);
}

// Reading takes time in proportion to the items: a million of them (a reader that walks the
// list from its start for each item makes 5 * 10^11 steps of it).
TEST(PropertyList, ReadsAMillionItemsAndRefusesMoreValuesThanTheCallerAllows)
{
    constexpr std::uint64_t million = 1'000'000;
    // The array refers a million times to object 1, the integer 7, so the file holds two objects
    // but the result a million items.
    const Data wide = OrvelleTest::binaryPlist({OrvelleTest::repeatingBinaryArray(million, 1), {0x10, 0x07}});
    auto read = PropertyList::parse(wide);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_TRUE(read->array());
    ASSERT_EQ(read->array()->size(), million);
    EXPECT_EQ(read->array()->front(), Value(7));
    EXPECT_EQ(read->array()->back(), Value(7));

    // The top value and every item or dictionary value count, in either form; keys do not.
    const Value small(Dictionary{{"a", Value(Array{Value(1), Value(Dictionary{})})}, {"b", Value("x")}});
    struct Case {
        const char *what;
        Data bytes;
        std::uint64_t values;
    };
    // In the small sample the outer dictionary, the array under "a", the 1, the empty dictionary
    // and "x" make five. A shared object counts each time it is referred to, hence a million plus
    // the array itself.
    const Case cases[] = {
        {"binary, a million shared items", wide, million + 1},
        {"xml", *PropertyList::serialize(small, PropertyList::Format::Xml), 5},
        {"binary", *PropertyList::serialize(small, PropertyList::Format::Binary), 5},
    };
    for (const auto &c : cases) {
        // The bound is inclusive: exactly as many values as the document holds are allowed, and
        // one fewer gives TooManyValues, which callers can tell from a malformed document.
        EXPECT_TRUE(PropertyList::parse(c.bytes, c.values)) << c.what;
        auto refused = PropertyList::parse(c.bytes, c.values - 1);
        ASSERT_FALSE(refused) << c.what;
        EXPECT_EQ(refused.error().code, PropertyList::TooManyValues) << c.what;
        EXPECT_EQ(refused.error().domain, PropertyList::errorDomain) << c.what;
    }
}

// XML that the library reads differently from a quick look: an empty processing instruction,
// a "[" quoted in the document type, keys that name nothing. Each holds as many values as
// the library makes of it, and one fewer is refused before it is read.
TEST(PropertyList, CountsXmlValuesAsTheLibraryReadsThem)
{
    std::string items, keys;
    for (int i = 0; i < 300; ++i) {
        items += "<true/>";
        keys += "<key>k</key>";
    }
    const std::string array = "<plist><array>" + items + "</array></plist>";
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"an empty processing instruction", "<?>" + array + "<?xml?>"},
        {"a processing instruction with ?> in quotes", "<?xml a=\"?>\"?>" + array},
        {"a [ in a quoted identifier", "<!DOCTYPE plist \"[\" >" + array + "<!-- ] -->"},
        {"an internal subset", "<!DOCTYPE plist [ <!ENTITY x \"]>\"> ]>" + array},
        {"keys in an array", "<plist><array>" + keys + "</array></plist>"},
        {"two keys in a row", "<plist><dict><key>a</key><key>b</key><key>c</key><key>d</key></dict></plist>"},
        {"values after the top one", "<array/><array>" + items + "</array>"},
        {"comments and CDATA in text",
         "<plist><array><string>a<!-- </string><true/> --><![CDATA[</string><true/>]]></string>" + items +
             "</array></plist>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Data bytes = bytesOf(c.text);
        auto read = PropertyList::parse(bytes);
        ASSERT_TRUE(read) << read.error().message;
        // The expected number is counted from the value that the unbounded read returned, not
        // written into the table, so the bounded read is held to what the library really makes of
        // each odd text.
        const std::uint64_t values = OrvelleTest::valuesIn(*read);
        EXPECT_TRUE(PropertyList::parse(bytes, values));
        auto refused = PropertyList::parse(bytes, values - 1);
        EXPECT_FALSE(refused);
        // The check above does not end the test, so the error is looked at only if there is one,
        // and the remaining cases still run.
        if (!refused) {
            EXPECT_EQ(refused.error().code, PropertyList::TooManyValues);
        }
    }
}

TEST(PropertyList, DatesBeyondWhatTheLibraryHandsOutReadAsTheNearestItCan)
{
    constexpr double since1970 = 978307200.0;
    // The limits are those of a signed 32-bit count of seconds from 2001. The year 2100 lies
    // 3,124,137,600 seconds after 2001, more than 2,147,483,647, so it reads as the limit, while
    // 2,147,483,000.5 is inside and keeps its half second.
    constexpr double latest = since1970 + std::numeric_limits<std::int32_t>::max();
    constexpr double earliest = since1970 + std::numeric_limits<std::int32_t>::min();
    const char *xml2100 = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><date>2100-01-01T00:00:00Z</date></plist>)";
    const struct {
        const char *name;
        Data bytes;
        double read;
    } cases[] = {
        {"binary, 2100", binaryDate(3'124'137'600.0), latest},
        {"binary, 1900 and a fraction", binaryDate(-3'187'296'000.25), earliest},
        {"binary, just inside", binaryDate(2'147'483'000.5), since1970 + 2'147'483'000.5},
        {"XML, 2100", bytesOf(xml2100), latest},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = PropertyList::parse(c.bytes);
        ASSERT_TRUE(parsed && parsed->date());
        EXPECT_NEAR(parsed->date()->secondsSince1970, c.read, 1e-3);
        // What was read can be written again.
        for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary})
            EXPECT_TRUE(PropertyList::serialize(*parsed, format));
    }
}

// Where an identity is judged from a list, a key named twice is refused in either form: the
// library keeps the last, another reader may take the first. So is a file over the bound,
// before it is read whole. Lists that only look alike are read.
TEST(PropertyList, StrictReadingRefusesRepeatedKeysAndLargeFiles)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("strict");
    // Each call replaces the same Info.plist and reads it through the readFile call that takes a
    // byte bound, which is the one that refuses repeated keys. The default bound is the largest
    // 64-bit number, so size plays no part unless a case asks for it.
    const auto strictly = [&](const Data &bytes, std::uint64_t maximumBytes = UINT64_MAX) {
        AtomicFile::writeFile(folder / "Info.plist", bytes);
        return PropertyList::readFile(folder / "Info.plist", {.maximumBytes = maximumBytes});
    };
    // The dictionary is left open here: each use adds its own pairs and the closing tags.
    const std::string head = "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>net.evil</string>";
    // Keys are compared by their text, not by object: one binary case names key object 1 twice,
    // the other uses objects 1 and 2 that both hold "k". A last key without a value is refused
    // with the same code.
    const struct {
        const char *what;
        Data bytes;
    } refused[] = {
        {"XML, at the top", bytesOf(head + "<key>CFBundleIdentifier</key><string>net.good</string></dict></plist>")},
        {"XML, nested",
         bytesOf("<plist><dict><key>a</key><dict><key>k</key><true/><key>k</key><false/></dict></dict></plist>")},
        {"XML, a key without its value", bytesOf("<plist><dict><key>a</key><true/><key>b</key></dict></plist>")},
        {"binary", OrvelleTest::binaryPlist({{0xD2, 1, 1, 2, 3}, {0x51, 'k'}, {0x51, 'a'}, {0x51, 'b'}})},
        {"binary, two equal key strings",
         OrvelleTest::binaryPlist({{0xD2, 1, 2, 3, 3}, {0x51, 'k'}, {0x51, 'k'}, {0x51, 'a'}})},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PropertyList::parse(c.bytes)) << "read as before where nothing is judged from it";
        auto read = strictly(c.bytes);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, PropertyList::RepeatedKey);
    }

    // A repeat counts only within one dictionary. The shared dictionary is reached twice through
    // the array, but its key "k" stands in it once, and key elements in an array or in a comment
    // belong to no dictionary.
    const struct {
        const char *what;
        Data bytes;
    } read[] = {
        {"XML", *PropertyList::serialize(sample(), PropertyList::Format::Xml)},
        {"binary", *PropertyList::serialize(sample(), PropertyList::Format::Binary)},
        {"a dictionary shared by two items", OrvelleTest::binaryPlist({{0xA2, 1, 1}, {0xD1, 2, 3}, {0x51, 'k'}, {0x51, 'v'}})},
        {"keys in an array", bytesOf("<plist><array><key>k</key><key>k</key></array></plist>")},
        {"a key's text in a comment and CDATA",
         bytesOf(head + "<!-- <key>CFBundleIdentifier</key> --><key>x</key><string><![CDATA[<key>y</key>]]></string>"
                        "</dict></plist>")},
        {"equal keys in two dictionaries",
         bytesOf("<plist><array><dict><key>k</key><true/></dict><dict><key>k</key><true/></dict></array></plist>")},
    };
    for (const auto &c : read) {
        SCOPED_TRACE(c.what);
        auto value = strictly(c.bytes);
        EXPECT_TRUE(value) << value.error().message;
    }

    // The text is a little over 2 MiB against a bound of 1 MiB. The refusal carries the domain of
    // AtomicFile and EFBIG, so it comes from reading the file and not from parsing.
    const Data large = bytesOf(head + "<key>Padding</key><string>" + std::string(2 << 20, 'x') + "</string></dict></plist>");
    auto tooLarge = strictly(large, 1 << 20);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().domain, AtomicFile::errorDomain);
    EXPECT_EQ(tooLarge.error().code, EFBIG);
    // A file of exactly the allowed size is still read.
    EXPECT_TRUE(strictly(large, large.size()));
}
