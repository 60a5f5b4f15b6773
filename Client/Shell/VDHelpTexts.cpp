/*
 * Keeps the help texts as one list addressed by position. The English source strings double as
 * lookup keys: loading runs them through the "VDHelp" strings table and stores the results in the
 * same order, so a position means the same text in both lists. Loading has to come before reading,
 * because the loaded list is empty until then and an index into it would be out of range. The
 * clean-up sheet follows this order, calling VDLoadHelpTexts() right before it takes its entry.
 */
#include "Client/Shell/VDHelpTexts.hpp"

#include "Platform/Core/StringsTable.hpp"

namespace {

std::vector<std::string> &loaded()
{
    // Allocated once and never deleted, so references handed out by VDHelpTexts() stay valid until
    // the process ends, even while other static objects are being destroyed.
    static auto *texts = new std::vector<std::string>();
    return *texts;
}

} // namespace

// The order is part of the interface, since callers pick texts by number: the clean-up sheet takes
// entry 8, “Partial DMGs”. A key inserted above that one would move it to 9 and the sheet would
// show the “Reclaim space” text instead, so a new key belongs at the end unless the callers change
// with it.
const std::vector<std::string> &VDHelpTextKeys()
{
    // Neighbouring literals without a comma between them join into one key; a comma lost between
    // two entries would merge them and shift the later ones down by one. The wording is also the
    // lookup key, so changing even a quotation mark or a line break here asks the strings table
    // for a different entry. Entries 26 and 32 contain “%@”, which passes through this code
    // unfilled, so whoever shows them has to put the value in.
    static const std::vector<std::string> keys{
        "The Sidebar category that’s selected when you start the Orvelle application.",
        "When enabled, the Sidebar will scroll between the various main categories.",
        "Controls how aggressively the Orvelle application downloads games from its Servers. If you notice "
        "other Internet-based apps operating slowly, try reducing this setting.\n\nPlease note this is not a "
        "limiter and does not provide fine control over the speed of individual downloads.",
        "Games & Demos downloaded from Orvelle will be installed into this folder. If you change the "
        "location of this folder, Games & Demos that have already been installed will be moved to the new "
        "location.\n\nClick Reset to move the folder back to its original location (the “Orvelle” folder in the applications folder).",
        "Games & Demos downloaded from Orvelle utilize the disk image (DMG) file format. After a Game "
        "or Demo is downloaded, you can choose to automatically delete the Download file to help save space "
        "on this computer’s disk.\n\nSome Games (such as those that come with special installer programs) "
        "cannot have their Downloads automatically deleted at this time.",
        "Displays the overall progress of all downloads in the launcher. Also displays an icon badge "
        "notification once a game is ready to play.",
        "When this computer is on battery power; reduces energy used while downloading Games or Demos. Note that "
        "this slows download speeds.",
        "Reclaim space on this computer’s system disk by removing disk images (DMGs) downloaded from "
        "Orvelle.",
        "“Partial DMGs” tries to remove partial, broken, and abandoned disk image files.\n\n“All DMGs” does "
        "the same as Partial, but also removes complete disk images for games and demos that have been "
        "installed and are ready to play.\n\nDMGs for games and demos that are currently being downloaded "
        "will not be affected.",
        "Sets the table density when viewing your Games and Demos.",
        "Games and Demos you’ve flagged as Hidden will appear in the My Games Search results.",
        "Review your purchased games to let everyone know what you think!\n\nThis sets the amount of time to "
        "wait before the app asks for a review.",
        "Display various game and demo specific alerts in the upper-right corner of your screen using "
        "Notification Center.",
        "The Orvelle Helper is a tiny application that runs in the background to help with communications "
        "between this program and the OrvelleNet server.\n\nWe recommend that the Orvelle Helper remain "
        "active at all times.",
        "Want to keep up with the latest Orvelle releases, sales, specials, and more? News Notifications can "
        "help!\n\nWhen News Notifications are active, the Orvelle Helper will periodically check for the "
        "latest info and let you know when something big happens.",
        "Allows you to choose which corner of the screen News Notifications will appear.",
        "Help us make Orvelle even better! In the event the Orvelle app crashes, a report is generated and "
        "automatically sent to us the next time you launch the app (note: no personal information will be "
        "sent). This reduces the clutter you see and lets us track down problems more quickly.\n\nDisable "
        "this option if you prefer to have full control over all crash reports.",
        "Allows you to get early access to new features and improvements to the Orvelle software. If you "
        "choose to participate please keep the following in mind:\n\n• In some cases, changes to the OVL "
        "software will have had minimal testing prior to being installed to this computer.\n\n• Beta builds of "
        "OVL may perform in an unpredictable manner.\n\n• Once your OVL software is updated it may be "
        "difficult or impossible to downgrade.",
        "Add games you own or have previously purchased through the OrvelleNet web site.\n\nCheck the box to "
        "link a game on this computer to a game tagged with the cloud badge in Purchases.\n\nYou can also add "
        "games by dragging and dropping them onto the “Add Your Own” window.",
        "Creates a connection between a game already on this computer to one in your Account.",
        "All Purchases, Subscriptions, and Demos from Orvelle will appear in here.",
        "All Purchases and Demos from Orvelle will appear in here.",
        "Games purchased from Orvelle will appear in here.",
        "Tallyplay subscription content from Orvelle will appear in here.",
        "Demos downloaded from Orvelle will appear in here.",
        "Add other games from this computer by dragging and dropping them to this window.",
        "To organize your collection, drag any game to “%@” in the Sidebar.",
        "This is an Add Your Own game. Any game on this computer’s disk may be added to My Games via drag "
        "and drop to the Add Your Own list.",
        "This is an Add Your Own game that was linked to a purchased game in your account. You can restore "
        "your original account game by choosing Unlink from Cloud under the Action menu.",
        "This game requires the Steam service to play. If necessary, the Steam application will be "
        "downloaded and installed when you click Play on Steam.",
        "This game requires the Origin service to play.",
        "The Origin service is no longer supported on this version of macOS.\n\nPlease contact Customer "
        "Support for more information.",
        "Your Tallyplay subscription lets you play this game until %@.",
    };
    return keys;
}

void VDLoadHelpTexts()
{
    auto &texts = loaded();
    // Makes repeated calls cheap and harmless: callers can load right before each use, as the
    // clean-up sheet does whenever its help button toggles. The first load also settles the
    // wording, since later calls do not look the keys up again.
    if (!texts.empty())
        return;
    // Appending in key order keeps the positions equal: the text at 8 is the looked-up form of the
    // key at 8.
    for (const auto &key : VDHelpTextKeys())
        texts.push_back(Platform::localizedString(key, "VDHelp"));
}

// Does not load by itself. The result refers to the live list and is no copy, so a reference taken
// before VDLoadHelpTexts() shows the texts once that has run.
const std::vector<std::string> &VDHelpTexts()
{
    return loaded();
}
