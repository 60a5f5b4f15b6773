#pragma once
// The texts My Games shows about itself: what an empty list of a category is for, and
// what a row's help button says about its game. Texts come from the help table "VDHelp".
// Needs no display.

#include <optional>
#include <string>

class VDGame;

// What a row's help button does.
struct GameHelpDecision {
    enum class Kind { Nothing, BuyGame, ShowText } kind = Kind::Nothing;
    std::string text;
    bool operator==(const GameHelpDecision &) const = default;
};

namespace MyGamesHelpTexts {

// The empty list's text for the category shown; nullopt leaves the overlay hidden.
// categoryName fills the custom categories' text as plain text.
std::optional<std::string> overlayText(const std::optional<std::string> &currentTag,
                                       const std::string &categoryName);

// The search results' text when nothing matches the typed text.
std::string noResultsText(const std::string &searchText);

// First match: a demo is bought; an Add Your Own game explains itself (linked or not);
// key-only products name their service; anything else does nothing.
GameHelpDecision helpForGame(bool taggedDemo, bool taggedLocal, const std::string &localCloudLinkedProductID,
                             bool steamKeyOnly, bool originKeyOnly);
GameHelpDecision helpForGame(const VDGame &game);

// The size button's text.
std::string sizeHelpText();

} // namespace MyGamesHelpTexts
