/*
 * Decides from names alone whether a chunk folder belongs to another version of a file, and from
 * change times whether a folder is still in use. Both names go through split(), which takes off
 * the extension and a version recognised by readsAsVersion(), and the remaining stems and
 * extensions must match exactly. The two public checks are independent of each other and keep no
 * state.
 */
#include "Client/Downloads/OtherVersions.hpp"

#include <cctype>
#include <optional>
#include <sys/stat.h>

namespace Downloads::OtherVersions {

namespace {

bool isSeparator(char c)
{
    return c == ' ' || c == '.' || c == '_' || c == '-';
}

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// "1.2.3", "v2", "2.0b4", "10rc1". A bare number is not one: "Game 2" is a title of its own.
bool readsAsVersion(const std::string &text)
{
    std::size_t i = 0;
    const bool marked = i < text.size() && (text[i] == 'v' || text[i] == 'V');
    if (marked)
        ++i;
    if (i >= text.size() || !isDigit(text[i]))
        return false;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    bool dotted = false;
    // A dot counts only with a digit after it, so "1." stops here and fails the final test for
    // leftover text.
    while (i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1])) {
        dotted = true;
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
    }
    const std::size_t tag = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        ++i;
    // Letters need a digit behind them to count as a tag: "10rc1" is a version, "10rc" is not.
    // After a dotted number they may stand alone, as in "1.2b".
    const bool tagged = i > tag && i < text.size() && isDigit(text[i]);
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i == text.size() && (marked || dotted || tagged);
}

struct Parts {
    std::string stem;
    std::string extension;
    bool versioned = false;
};

std::optional<Parts> split(const std::string &name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return std::nullopt;
    Parts parts{name.substr(0, dot), name.substr(dot + 1)};
    const std::string base = parts.stem;
    // The first place after a separator from which the rest reads as a version.
    for (std::size_t i = 1; i < base.size(); ++i)
        if (isSeparator(base[i - 1]) && readsAsVersion(base.substr(i))) {
            parts.stem = base.substr(0, i);
            parts.versioned = true;
            break;
        }
    // Done for names without a version too, so "Game 1.1" and "Game" both end up with the stem
    // "Game".
    while (!parts.stem.empty() && isSeparator(parts.stem.back()))
        parts.stem.pop_back();
    return parts;
}

} // namespace

bool isOtherVersionFolder(const std::string &folderName, const std::string &fileName)
{
    static const std::string suffix = ".dl";
    if (folderName.size() <= suffix.size() ||
        folderName.compare(folderName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string other = folderName.substr(0, folderName.size() - suffix.size());
    // The file's own chunk folder is never another version.
    if (other == fileName)
        return false;
    const auto mine = split(fileName), theirs = split(other);
    // Only the folder's name must carry a version. An empty stem, as "-1.2.zip" leaves, would
    // match unrelated files.
    return mine && theirs && theirs->versioned && !mine->stem.empty() && theirs->stem == mine->stem &&
           theirs->extension == mine->extension;
}

bool holdsRecentWork(const std::filesystem::path &folder, double cutoff)
{
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        struct stat info {};
        // lstat() judges a link itself, so links are skipped like folders, as is an entry that has
        // vanished meanwhile.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (static_cast<double>(info.st_ctim.tv_sec) >= cutoff)
            return true;
    }
    // A folder that cannot be read is not known to be idle.
    return static_cast<bool>(error);
}

} // namespace Downloads::OtherVersions
