/*
 * Picks the words My Games shows about itself and looks each of them up in the help table, using
 * the English sentence as the key. Category tags, search text and game flags go in, and finished
 * text or a decision comes out. Nothing is stored between calls, but the current VDGameServices
 * must be in place first, because every text goes through it.
 */
#include "Client/LibraryViews/MyGamesHelpTexts.hpp"

#include "Client/Foundation/VDFormatString.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"

namespace MyGamesHelpTexts {

namespace {

std::string help(const char *english)
{
    return VDGameServices::current()->localized("VDHelp", english);
}

} // namespace

std::optional<std::string> overlayText(const std::optional<std::string> &currentTag,
                                       const std::string &categoryName)
{
    // Without a current tag there is no category to explain, which differs from an unknown tag
    // only in that no comparison is made.
    if (!currentTag)
        return std::nullopt;
    const std::string &tag = *currentTag;
    if (tag == "all")
        return help("All Purchases and Demos from Orvelle will appear in here.");
    if (tag == "purchase")
        return help("Games purchased from Orvelle will appear in here.");
    if (tag == "subscription")
        return help("Tallyplay subscription content from Orvelle will appear in here.");
    if (tag == "demo")
        return help("Demos downloaded from Orvelle will appear in here.");
    if (tag == "local")
        return help("Add other games from this computer by dragging and dropping them to this window.");
    // Matches by prefix, so "custom" and "custom7" both get this text while "mycustom" falls
    // through to nullopt. The lookup comes before the name is filled in, since the key must keep
    // its placeholder.
    if (tag.rfind("custom", 0) == 0)
        return VDFormatString(help("To organize your collection, drag any game to “%@” in the Sidebar."),
                              {categoryName});
    return std::nullopt;
}

std::string noResultsText(const std::string &searchText)
{
    return VDFormatString(help("No Results: no game in My Games matches “%@”."), {searchText});
}

GameHelpDecision helpForGame(bool taggedDemo, bool taggedLocal, const std::string &localCloudLinkedProductID,
                             bool steamKeyOnly, bool originKeyOnly)
{
    using Kind = GameHelpDecision::Kind;
    // The text stays empty here, so a caller has to act on the kind. A game tagged both demo and
    // local ends here too.
    if (taggedDemo)
        return {Kind::BuyGame, {}};
    if (taggedLocal)
        return {
            Kind::ShowText,
            localCloudLinkedProductID.empty()
                ? help("This is an Add Your Own game. Any game on this computer’s disk may be added to My "
                       "Games via drag and drop to the Add Your Own list.")
                : help("This is an Add Your Own game that was linked to a purchased game in your account. "
                       "You can restore your original account game by choosing Unlink from Cloud under the "
                       "Action menu.")};
    if (steamKeyOnly)
        return {Kind::ShowText,
                help("This game requires the Steam service to play. If necessary, the Steam "
                     "application will be downloaded and installed when you click Play on Steam.")};
    if (originKeyOnly)
        return {Kind::ShowText, help("This game requires the Origin service to play.")};
    return {};
}

GameHelpDecision helpForGame(const VDGame &game)
{
    // All five values are read before the first match is sought, even for a demo.
    return helpForGame(game.isTaggedWithDemo(), game.isTaggedWithLocal(), game.localCloudLinkedProductID(),
                       game.isStaticNoDownloadSteamAppType(), game.isStaticNoDownloadOriginAppType());
}

std::string sizeHelpText()
{
    return help("This game was downloaded from OrvelleNet");
}

} // namespace MyGamesHelpTexts
