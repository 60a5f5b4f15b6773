#include "Platform/Storage/PropertyListScreening.hpp"

#include "Platform/Core/NestingLimit.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <plist/plist.h>
#include <string_view>
#include <vector>

namespace Platform::PropertyList {

namespace {

std::string tooManyValues(std::uint64_t maximumValues)
{
    return "The property list holds more than " + std::to_string(maximumValues) + " values.";
}

// XML, read by the steps libplist takes over the same text: what it skips (processing
// instructions, comments, the document type, the text of a scalar) is skipped here to the
// same byte, a double quote hiding what follows it up to the next one wherever libplist
// looks past quotes. Every element it makes into a value counts, and every container it
// opens nests; a <key> counts only where it does not name the next value of a dictionary.
// Where libplist would refuse the text it is refused here; where it stops reading, so does
// the count. What follows the top value is counted too, as far as it can be read: libplist
// reads on past it in some cases and stops in others.
class XmlScreen {
  public:
    explicit XmlScreen(std::string_view text) : text_(text) {}

    Screening run(std::uint64_t maximumValues)
    {
        // No XML character is NUL; libplist would cut the text there and read a different key.
        if (text_.find('\0') != std::string_view::npos)
            return {"The property list holds a NUL character."};
        std::vector<bool> open; // the containers open, true for a dictionary
        bool keyNamed = false;  // a key waits for its value
        bool topRead = false;   // libplist may stop at any point from here on
        std::uint64_t values = 0;
        std::uint64_t keys = 0;
        // What libplist refuses before the top value is whole is refused here; after it, the
        // count ends there.
        auto read = [&] { return Screening{{}, false, keys}; };
        auto damaged = [&]() -> Screening {
            return topRead ? read() : Screening{"The data is not a valid XML or binary property list."};
        };
        for (;;) {
            skipSpace();
            if (at_ >= text_.size())
                return read();
            if (text_[at_] != '<')
                return damaged();
            if (++at_ >= text_.size())
                return read();
            if (text_[at_] == '?' || text_[at_] == '!') {
                const Skip skip = text_[at_] == '?' ? skipTo(findOutsideQuotes("?>", at_), 2) : skipDeclaration();
                if (skip == Skip::Damaged)
                    return damaged();
                if (skip == Skip::Unended)
                    return read();
                continue;
            }
            auto tag = readTag();
            if (!tag)
                return damaged();
            const auto [name, empty] = *tag;
            if (name == "plist" || name == "/plist")
                continue;
            if (name.starts_with('/')) {
                if (!open.empty())
                    open.pop_back();
                topRead = topRead || (values > 0 && open.empty());
                keyNamed = false;
                continue;
            }
            const bool container = name == "dict" || name == "array";
            if (!container && !isScalar(name))
                return damaged();
            if (!container && !empty && !skipText(name))
                return damaged();
            if (name == "key" && !keyNamed && !open.empty() && open.back()) {
                keyNamed = true;
                if (!topRead)
                    ++keys;
                continue;
            }
            keyNamed = false;
            if (++values > maximumValues)
                return {tooManyValues(maximumValues), true};
            if (container && !empty) {
                open.push_back(name == "dict");
                if (static_cast<int>(open.size()) > maximumNestingDepth)
                    return {"The property list is nested too deeply."};
            }
            topRead = topRead || open.empty();
        }
    }

  private:
    enum class Skip { Done, Unended, Damaged };
    struct Tag {
        std::string_view name;
        bool empty;
    };

    static constexpr auto npos = std::string_view::npos;

    static bool isScalar(std::string_view name)
    {
        for (const char *scalar : {"string", "key", "integer", "real", "true", "false", "date", "data"})
            if (name == scalar)
                return true;
        return false;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipSpace()
    {
        while (at_ < text_.size() && isSpace(text_[at_]))
            ++at_;
    }

    // The first `what` at or after `from` that no double quote hides.
    std::size_t findOutsideQuotes(std::string_view what, std::size_t from) const
    {
        for (std::size_t at = from; at + what.size() <= text_.size(); ++at) {
            if (text_.compare(at, what.size(), what) == 0)
                return at;
            if (text_[at] == '"' && (at = text_.find('"', at + 1)) == npos)
                return npos;
        }
        return npos;
    }

    // The first of `chars` at or after `from`, past quoted stretches when `quotes` says so.
    std::size_t findAny(std::string_view chars, std::size_t from, bool quotes) const
    {
        for (std::size_t at = from; at < text_.size(); ++at) {
            if (quotes && text_[at] == '"' && (at = text_.find('"', at + 1)) == npos)
                return npos;
            if (chars.find(text_[at]) != npos)
                return at;
        }
        return npos;
    }

    Skip skipTo(std::size_t end, std::size_t length)
    {
        if (end == npos)
            return Skip::Unended;
        at_ = end + length;
        return Skip::Done;
    }

    // At the "!" of a comment or of the document type; any other declaration is refused.
    Skip skipDeclaration()
    {
        const std::string_view rest = text_.substr(at_);
        if (rest.size() > 3 && rest.starts_with("!--"))
            return skipTo(text_.find("-->", at_ + 3), 3);
        if (rest.size() <= 8 || !rest.starts_with("!DOCTYPE"))
            return Skip::Damaged;
        // Words up to its ">", or an internal subset up to "]>".
        for (at_ += 8;;) {
            const std::size_t stop = findAny(" \t\r\n[>", at_, true);
            if (stop == npos)
                return Skip::Unended;
            if (text_[stop] == '[')
                return skipTo(findOutsideQuotes("]>", stop), 2);
            at_ = stop;
            if (text_[stop] == '>') {
                ++at_;
                return Skip::Done;
            }
            skipSpace();
        }
    }

    // After the "<" of an element: its name, and whether it closes itself ("<a/>", "<a />").
    std::optional<Tag> readTag()
    {
        const std::size_t nameStart = at_;
        std::size_t end = findAny(" \r\n\t<>", at_, false);
        if (end == npos)
            return std::nullopt;
        std::string_view name = text_.substr(nameStart, end - nameStart);
        if (text_[end] != '>')
            end = findAny("<>", end, true);
        if (end == npos || text_[end] != '>')
            return std::nullopt;
        const bool empty = text_[end - 1] == '/';
        if (empty && end - nameStart - 1 < name.size())
            name = name.substr(0, end - nameStart - 1);
        at_ = end + 1;
        return Tag{name, empty};
    }

    // The text of a scalar up to its closing tag: characters, comments and CDATA sections.
    bool skipText(std::string_view name)
    {
        for (;;) {
            const std::size_t open = text_.find('<', at_);
            if (open == npos || open + 1 >= text_.size())
                return false;
            at_ = open + 1;
            if (text_[at_] == '/')
                break;
            if (text_[at_] != '!')
                return false;
            const std::string_view rest = text_.substr(at_ + 1);
            std::size_t end = npos;
            if (rest.starts_with("--"))
                end = text_.find("-->", at_ + 3);
            else if (rest.starts_with("[CDATA["))
                end = text_.find("]]>", at_ + 8);
            if (end == npos)
                return false;
            at_ = end + 3;
        }
        ++at_;
        if (text_.size() - at_ <= name.size() || text_.compare(at_, name.size(), name) != 0)
            return false;
        at_ += name.size();
        skipSpace();
        if (at_ >= text_.size() || text_[at_] != '>')
            return false;
        ++at_;
        return true;
    }

    const std::string_view text_;
    std::size_t at_ = 0;
};

// Binary: walks the object graph from the top object without recursion.
class BinaryScreen {
  public:
    explicit BinaryScreen(const Data &bytes) : bytes_(bytes) {}

    Screening run(std::uint64_t maximumValues)
    {
        if (!readTrailer())
            return {"The binary property list is damaged."};
        if (std::string failure = walk(); !failure.empty())
            return {std::move(failure)};
        if (values_ > maximumValues)
            return {tooManyValues(maximumValues), true};
        return {{}, false, keys_};
    }

  private:
    struct Container {
        std::uint64_t count = 0;    // references
        std::size_t refsAt = 0;     // where the references start
        std::uint64_t keyCount = 0; // the first keyCount references name dictionary keys
    };

    std::optional<std::uint64_t> bigEndian(std::uint64_t at, unsigned width) const
    {
        const std::uint64_t limit = bytes_.size() - trailerSize;
        if (width == 0 || width > 8 || at > limit || width > limit - at)
            return std::nullopt;
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value = (value << 8) | bytes_[at + i];
        return value;
    }

    bool readTrailer()
    {
        if (bytes_.size() < 8 + trailerSize)
            return false;
        const std::size_t trailer = bytes_.size() - trailerSize;
        offsetSize_ = bytes_[trailer + 6];
        refSize_ = bytes_[trailer + 7];
        auto field = [&](std::size_t at) {
            std::uint64_t value = 0;
            for (int i = 0; i < 8; ++i)
                value = (value << 8) | bytes_[trailer + at + i];
            return value;
        };
        objectCount_ = field(8);
        top_ = field(16);
        offsetTable_ = field(24);
        if (offsetSize_ == 0 || offsetSize_ > 8 || refSize_ == 0 || refSize_ > 8 || objectCount_ == 0 ||
            top_ >= objectCount_ || offsetTable_ > trailer ||
            objectCount_ > (trailer - offsetTable_) / offsetSize_)
            return false;
        return true;
    }

    std::optional<std::uint64_t> offsetOf(std::uint64_t object) const
    {
        auto offset = bigEndian(offsetTable_ + object * offsetSize_, offsetSize_);
        if (!offset || *offset < 8 || *offset >= bytes_.size() - trailerSize)
            return std::nullopt;
        return offset;
    }

    // The count of an object's marker, and where its contents start.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> countAt(std::uint64_t offset) const
    {
        const std::uint8_t low = bytes_[offset] & 0x0F;
        if (low != 0x0F)
            return std::pair{std::uint64_t{low}, offset + 1};
        auto marker = bigEndian(offset + 1, 1);
        if (!marker || (*marker >> 4) != 1 || (*marker & 0x0F) > 3)
            return std::nullopt;
        const unsigned width = 1u << (*marker & 0x0F);
        auto count = bigEndian(offset + 2, width);
        if (!count)
            return std::nullopt;
        return std::pair{*count, offset + 2 + width};
    }

    // The container at an object, nothing for a scalar, or an error.
    std::optional<std::optional<Container>> containerOf(std::uint64_t object) const
    {
        auto offset = offsetOf(object);
        if (!offset)
            return std::nullopt;
        const std::uint8_t type = bytes_[*offset] >> 4;
        if (type != 0xA && type != 0xC && type != 0xD)
            return std::optional<Container>{};
        auto count = countAt(*offset);
        if (!count)
            return std::nullopt;
        Container container;
        const std::uint64_t perEntry = type == 0xD ? 2 : 1;
        const std::uint64_t room = bytes_.size() - trailerSize - count->second;
        if (count->first > room / refSize_ / perEntry)
            return std::nullopt;
        container.count = count->first * perEntry;
        container.refsAt = count->second;
        container.keyCount = type == 0xD ? count->first : 0;
        return std::optional<Container>{container};
    }

    // No string may hold a NUL: libplist keeps a key or a value only up to it, so the text
    // read would silently differ from the one stored, as it would in the XML form.
    bool isTextWithoutNul(std::uint64_t object) const
    {
        auto offset = offsetOf(object);
        if (!offset)
            return false;
        const std::uint8_t type = bytes_[*offset] >> 4;
        if (type != 0x5 && type != 0x6)
            return true; // not a string (a key that is none libplist refuses itself)
        auto count = countAt(*offset);
        if (!count)
            return false;
        const std::uint64_t unit = type == 0x6 ? 2 : 1;
        const std::uint64_t room =
            bytes_.size() - trailerSize - std::min<std::uint64_t>(count->second, bytes_.size() - trailerSize);
        if (count->first > room / unit)
            return false;
        for (std::uint64_t i = 0; i < count->first; ++i) {
            const std::uint64_t at = count->second + i * unit;
            if (bytes_[at] == 0 && (unit == 1 || bytes_[at + 1] == 0))
                return false;
        }
        return true;
    }

    std::string walk()
    {
        struct Frame {
            std::uint64_t object;
            Container container;
            std::uint64_t next = 0;
            std::uint64_t expanded = 1;
            std::uint64_t values = 1;
            std::uint64_t keys = 0;
        };
        constexpr std::uint64_t unknown = 0;
        std::vector<std::uint64_t> expanded(objectCount_, unknown); // nodes libplist makes of each
        std::vector<std::uint64_t> values(objectCount_, 0);         // of them, those not keys
        std::vector<std::uint64_t> keys(objectCount_, 0);           // dictionary keys among them
        std::vector<bool> onPath(objectCount_, false);
        std::uint64_t references = 0;
        std::vector<Frame> path;

        auto enter = [&](std::uint64_t object) -> std::string {
            auto container = containerOf(object);
            if (!container)
                return "The binary property list is damaged.";
            if (!*container) {
                if (!isTextWithoutNul(object))
                    return "A string of the property list holds a NUL character.";
                expanded[object] = values[object] = 1;
                return {};
            }
            if (onPath[object])
                return "The binary property list refers to itself.";
            if (static_cast<int>(path.size()) >= maximumNestingDepth)
                return "The property list is nested too deeply.";
            references += (*container)->count;
            onPath[object] = true;
            path.push_back(Frame{object, **container, 0, 1, 1, (*container)->keyCount});
            return {};
        };

        if (auto failure = enter(top_); !failure.empty())
            return failure;
        while (!path.empty()) {
            Frame &frame = path.back();
            if (frame.next == frame.container.count) {
                const Frame done = frame;
                path.pop_back();
                onPath[done.object] = false;
                expanded[done.object] = done.expanded;
                values[done.object] = done.values;
                keys[done.object] = done.keys;
                if (!path.empty()) {
                    path.back().expanded = saturatingAdd(path.back().expanded, done.expanded);
                    path.back().values = saturatingAdd(path.back().values, done.values);
                    path.back().keys = saturatingAdd(path.back().keys, done.keys);
                }
                continue;
            }
            const std::uint64_t index = frame.next++;
            auto child = bigEndian(frame.container.refsAt + index * refSize_, refSize_);
            if (!child || *child >= objectCount_)
                return "The binary property list is damaged.";
            if (index < frame.container.keyCount && !isTextWithoutNul(*child))
                return "A key of the property list holds a NUL character.";
            // A key is a node but no value.
            const bool isKey = index < frame.container.keyCount;
            if (expanded[*child] != unknown && !onPath[*child]) {
                frame.expanded = saturatingAdd(frame.expanded, expanded[*child]);
                frame.keys = saturatingAdd(frame.keys, keys[*child]);
                if (!isKey)
                    frame.values = saturatingAdd(frame.values, values[*child]);
                continue;
            }
            const std::size_t before = path.size();
            if (auto failure = enter(*child); !failure.empty())
                return failure;
            if (path.size() == before) {
                path.back().expanded = saturatingAdd(path.back().expanded, 1);
                if (!isKey)
                    path.back().values = saturatingAdd(path.back().values, 1);
            }
        }
        values_ = values[top_];
        keys_ = keys[top_];
        // Writers share scalars but never containers, so a real list expands to about one
        // node per reference; one that multiplies by sharing containers is refused.
        if (expanded[top_] > 2 * references + 1024)
            return "The binary property list expands beyond its size.";
        return {};
    }

    static std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
    {
        return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                                 : a + b;
    }

    static constexpr std::uint64_t trailerSize = 32;
    const Data &bytes_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t top_ = 0;
    std::uint64_t offsetTable_ = 0;
    std::uint64_t values_ = 0; // what libplist hands out, keys aside
    std::uint64_t keys_ = 0;   // the dictionaries' keys, as libplist expands them
};

} // namespace

Screening screen(const Data &bytes, std::uint64_t maximumValues)
{
    if (bytes.size() <= std::numeric_limits<std::uint32_t>::max() &&
        plist_is_binary(reinterpret_cast<const char *>(bytes.data()),
                        static_cast<std::uint32_t>(bytes.size())))
        return BinaryScreen(bytes).run(maximumValues);
    return XmlScreen(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()))
        .run(maximumValues);
}

} // namespace Platform::PropertyList
