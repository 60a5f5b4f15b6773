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

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// XML: counts the open <dict> and <array> elements. A tag that only may open one counts as
// opening it; closing tags inside comments, CDATA and declarations do not count, so the count
// never falls below what the parser sees.
bool isValueElement(std::string_view name)
{
    for (const char *value : {"dict", "array", "string", "integer", "real", "true", "false", "date", "data"})
        if (name == value)
            return true;
    return false;
}

std::string tooManyValues(std::uint64_t maximumValues)
{
    return "The property list holds more than " + std::to_string(maximumValues) + " values.";
}

Screening screenXml(std::string_view text, std::uint64_t maximumValues)
{
    // No XML character is NUL; libplist would cut the text there and read a different key.
    if (text.find('\0') != std::string_view::npos)
        return {"The property list holds a NUL character."};
    int depth = 0;
    std::uint64_t values = 0;
    std::size_t quietUntil = 0; // end of a comment, CDATA section or declaration
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const std::string_view rest = text.substr(at);
        if (at >= quietUntil) {
            std::size_t end = std::string_view::npos;
            if (rest.starts_with("<!--"))
                end = text.find("-->", at + 4);
            else if (rest.starts_with("<![CDATA["))
                end = text.find("]]>", at + 9);
            else if (rest.starts_with("<?"))
                end = text.find("?>", at + 2);
            else if (rest.starts_with("<!")) {
                // A declaration ends at its ">", or after the "]" of an internal subset.
                const std::size_t close = text.find('>', at);
                const std::size_t subset = text.find('[', at);
                end = subset < close ? text.find(']', subset) : close;
            }
            if (rest.starts_with("<!") || rest.starts_with("<?")) {
                quietUntil = end == std::string_view::npos ? text.size() : end;
                continue;
            }
        }
        const bool closing = rest.size() > 1 && rest[1] == '/';
        std::size_t nameEnd = closing ? 2 : 1;
        while (nameEnd < rest.size() && !isSpace(rest[nameEnd]) && rest[nameEnd] != '/' &&
               rest[nameEnd] != '>')
            ++nameEnd;
        const std::string_view name = rest.substr(closing ? 2 : 1, nameEnd - (closing ? 2 : 1));
        if (!closing && at >= quietUntil && isValueElement(name) && ++values > maximumValues)
            return {tooManyValues(maximumValues), true};
        if (name != "dict" && name != "array")
            continue;
        if (closing) {
            if (at >= quietUntil && depth > 0)
                --depth;
            continue;
        }
        std::size_t after = nameEnd;
        while (after < rest.size() && isSpace(rest[after]))
            ++after;
        const bool empty = rest.substr(after).starts_with("/>");
        if (!empty && ++depth > maximumNestingDepth)
            return {"The property list is nested too deeply."};
    }
    return {};
}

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
        return {};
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
        };
        constexpr std::uint64_t unknown = 0;
        std::vector<std::uint64_t> expanded(objectCount_, unknown); // nodes libplist makes of each
        std::vector<std::uint64_t> values(objectCount_, 0);         // of them, those not keys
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
            path.push_back(Frame{object, **container});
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
                if (!path.empty()) {
                    path.back().expanded = saturatingAdd(path.back().expanded, done.expanded);
                    path.back().values = saturatingAdd(path.back().values, done.values);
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
};

} // namespace

Screening screen(const Data &bytes, std::uint64_t maximumValues)
{
    if (bytes.size() <= std::numeric_limits<std::uint32_t>::max() &&
        plist_is_binary(reinterpret_cast<const char *>(bytes.data()),
                        static_cast<std::uint32_t>(bytes.size())))
        return BinaryScreen(bytes).run(maximumValues);
    return screenXml(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                     maximumValues);
}

} // namespace Platform::PropertyList
