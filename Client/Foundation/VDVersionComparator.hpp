#pragma once
// Decides which of two version strings is newer. Accepts mixed forms: dotted numbers,
// letters for pre-releases, suffixes after a blank; the text after the first dash that is
// not the first character is a pre-release, below its release ("1.0-beta" < "1.0"). Characters are UTF-16 code units. Stateless; usable from
// any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class VDVersionComparator {
public:
    enum class CharacterType { Number, String, Period, Punctuation, Whitespace, Dash };

    struct Part {
        std::u16string text;
        CharacterType type;
    };

    static const VDVersionComparator &defaultComparator();

    // -1: a is older than b, 0: the same version, 1: a is newer.
    int compareVersion(std::string_view a, std::string_view b) const;

    static CharacterType typeOfCharacter(char16_t unit);
    static CharacterType typeOfText(const std::u16string &text);
    static bool isSeparatorType(CharacterType type);
    static bool isEqualCharacterTypeClass(CharacterType a, CharacterType b);
    static std::vector<Part> splitVersionString(std::string_view version);
    static std::size_t countOfNumberAndPeriodStartingParts(const std::vector<Part> &parts);
    static void balanceVersionParts(std::vector<Part> &a, std::vector<Part> &b);

  private:
    static int compareReleases(std::string_view a, std::string_view b);
    static int rankOf(const Part *part); // nullptr: past the end of a version
    static std::vector<Part> withoutTrailingZeros(std::vector<Part> parts);
};
