/*
 * Holds the texts of the application's alerts as global strings and fills them in the user's
 * language. One table, entries(), ties each variable to its English text, which is also its
 * translation key, and to a flag for the debug walk. VDLoadAlertStrings reads that table, writes
 * the variables and rebuilds the walk list; VDTestAlertStrings then shows that list two texts at a
 * time, as title and message. Loading has to come first, since the variables and the list are
 * empty before it. The order of the rows therefore matters as well as their content.
 */
#include "Client/Foundation/VDAlertStrings.hpp"

#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDFormatString.hpp"
#include "Client/Foundation/VDStoreSite.hpp"
#include "Platform/Core/StringsTable.hpp"

#include <memory>

// This and the variables below are empty until VDLoadAlertStrings writes them through the pointers
// in entries(). A new variable needs a row there too, or it stays empty.
std::string VDAlertThisApplicationAppearsToBeDamagedOrIncomplete;
// One %d, for the error number. The lookup happens with the slot still open, so a translation has
// to keep it. The closing line break is part of the key.
std::string VDAlertWeRecommendThatYouDeleteThisCopyOf;
// The name says Mac but the text says computer. Names here do not track the wording, so look a
// text up by its row in entries().
std::string VDAlertThisMacIsAlreadyRunningACopyOf;
std::string VDAlertOnlyOneCopyOfThisSoftwareMayBe;
// A title without slots; the message after it names the two usual causes, a disk image and an
// optical drive.
std::string VDAlertOrvelleCannotBeRunFromAReadOnly;
std::string VDAlertYouMayBeTryingToStartOrvelleFrom;
std::string VDAlertAreYouSureYouWantToResetOrvelle;
// The second paragraph, after the blank line, tells what a reset leaves alone. Both paragraphs are
// one key and are translated together.
std::string VDAlertClickingResetWillClearAllOfOVLsApplication;
// Asks about the “Store” view only, whereas the earlier reset question is about the whole
// application. The curved quotes belong to the key.
std::string VDAlertAreYouSureYouWantToResetOrvelles;
std::string VDAlertClickingResetWillClearTheOVLAppsWeb;
std::string VDAlertSoftwareIncompatibilityFoundMenuAndDockless;
std::string VDAlertMenuAndDocklessIsNotCompatibleWithTheOrvelleApp;
std::string VDAlertThisVersionOfTheOrvelleAppIsNow;
// The download address is joined in before the lookup, so it is part of the key. A translation is
// found only under a key with the same address.
std::string VDAlertPleaseVisitClientDownloadPage;
// Begins with the store's site name as it is when the strings are loaded. A later change of site
// shows here only after another load.
std::string VDAlertStoreIsTemporarilyUnavailable;
// The %@ stands right against “Please”, so a text put there has to bring its own space or line
// break. With an empty one the sentence is still whole.
std::string VDAlertPleaseEnjoyPlayingYourCurrentlyInstalledGamesAnd;
std::string VDAlertThisAppIsCurrentlyInOfflineMode;
// Also built around the site name, which therefore has to be set before loading for the text to
// name the right site.
std::string VDAlertToReconnectToStore;
// Not walked. It stands between two full pairs, so walking it alone would push every later title
// into a message's place.
std::string VDAlertOrvelleWillReturnToOnlineModeWhenYour;
// A question for the user; the completion notice further down has its own title and message.
std::string VDAlertMoveOlderVersionsOfTheOrvelleAppTo;
std::string VDAlertOneOrMoreOlderCopiesOfThisSoftware;
// Says only that the move is done; the message beside it says what was moved.
std::string VDAlertMoveToTrashComplete;
std::string VDAlertAllOlderVersionsOfTheOrvelleAppHave;
// The curved quotes are in the text, so the name goes into the slot bare. Quoting it beforehand
// would double them.
std::string VDAlertIsCurrentlyDownloading;
// Shares its key with VDAlertDoYouWantToViewIt2, so both get the same translation from the one
// table.
std::string VDAlertDoYouWantToViewIt;
// Differs from the downloading title in its first half only; the question that follows in the walk
// has the same words.
std::string VDAlertWasFoundInYourMyGamesList;
std::string VDAlertDoYouWantToViewIt2;
// The name goes in the title; the message beside it speaks of “this game” and has no slot.
std::string VDAlertYouMustBeSignedInToDownload;
std::string VDAlertThisGameWasPreviouslyPurchasedFromOrvelleTo;
// One slot although the title states two facts, that the game is installed and that it is linked.
std::string VDAlertIsAlreadyInstalledAndCloudLinkedToYour;
// Quotes two menu items by their wording, “Remove Game” and “Unlink from Cloud”. If those titles
// change, this key has to change with them.
std::string VDAlertIfYouWantToDownloadAndInstallThe;
std::string VDAlertPowerPCGamesAreNotSupported;
// Explains the refusal in the title before it; neither text has a slot, so they can be shown as
// loaded.
std::string VDAlertThisGameRequiresAPowerPCProcessorAndCannot;
std::string VDAlert32BitGamesAreNotSupported;
// Still speaks of macOS, while many of its neighbours say computer. As the sentence is the key,
// rewording it means moving its translation too.
std::string VDAlert32BitApplicationsAreNoLongerSupportedOn;
// The slot takes a system version, not the game's name; the name appears only in the message.
std::string VDAlertThisGameMayNotBeCompatibleWithMacOS;
// Two slots in this order: the game's name, then the lowest macOS version. Swapped arguments would
// still format but would read as nonsense.
std::string VDAlertRequiresAMacRunningMacOSOrLaterPlease;
// Takes the name; the short request to remove the game follows as the message.
std::string VDAlertCanNoLongerBeFoundInYourAccount;
std::string VDAlertPleaseRemoveThisGame;
std::string VDAlertConnectionParseError;
// One %d and no reason text, unlike the connection error message, which has room for both.
std::string VDAlertErrorOccurredWhileProcessingDataFromTheServer;
std::string VDAlertConnectionError;
// The number comes first as %d, then a reason as %@ inside the parentheses.
std::string VDAlertErrorOccurredWhileConnectingToTheServer;
// Four variables share this key: this one and those ending in 2, 3 and 4. One translation has to
// suit uninstalling, stopping a download, reinstalling and changing an app.
std::string VDAlertAreYouSure;
// The title only asks for certainty, so this sentence alone tells the user what is about to
// happen.
std::string VDAlertThisWillUninstallTheGameFromThisComputer;
std::string VDAlertAreYouSure2;
// The plain variant, for a download whose list entry is not said to go away.
std::string VDAlertThisWillTerminateTheDownload;
// The variant that also names the loss of the demo's list entry. It is not walked, because its
// title already forms a pair with the plain variant.
std::string VDAlertThisWillTerminateTheDownloadAndRemoveThe;
// Shares its key with the variables ending in 2, 3 and 4. The messages differ, so it is the
// message that tells the user why the running game matters.
std::string VDAlertIsRunning;
// Here the name stands without quotes, while the title has them. Both take the same bare name.
std::string VDAlertAppearsToBeRunningOnThisMacYou;
std::string VDAlertAreYouSureYouWantToQuit;
// Gives the reason for the quit question before it and has no count of downloads, only “one or
// more”.
std::string VDAlertYouHaveOneOrMoreDownloadsInProgress;
// Same key as VDAlertResumeAllDownloads2. This one's message leaves the choice open; the other's
// makes resuming a condition for a new download.
std::string VDAlertResumeAllDownloads;
std::string VDAlertYouHaveOneOrMorePriorDownloadsIn;
std::string VDAlertResumeAllDownloads2;
// Unlike the message two places above, it offers no “later”: prior downloads have to be resumed
// first.
std::string VDAlertToBeginANewDownloadYouWillNeed;
std::string VDAlertOneOrMoreGamesIsCurrentlyBeingInstalled;
// The first paragraph asks the user to wait, the second names the price of quitting anyway.
std::string VDAlertPleaseWaitUntilAllInstallationsAreCompleteBefore;
// The name speaks of Macs, the text of this computer's disk, with a curved apostrophe that belongs
// to the key.
std::string VDAlertCriticalDataIsBeingSavedToYourMacs;
// Offers no way to quit anyway, unlike the installation message above it.
std::string VDAlertPleaseWaitAMomentBeforeQuittingQuittingToo;
std::string VDAlertAreYouSure3;
// Goes with a reinstall: the deletion is followed by installing the game again.
std::string VDAlertTheGameWillBeDeletedFromYourMacs;
std::string VDAlertDownloadAndInstallTheNewGameVersion;
// Goes with an update: here it is the old version that is deleted, after a title that names the
// new one.
std::string VDAlertTheOldVersionWillBeDeletedFromYour;
std::string VDAlertIsRunning2;
// Like the earlier message about a running app, but the blocked actions are Reinstall and Update
// instead of removal. They are two keys, so a change to one leaves the other as it was.
std::string VDAlertAppearsToBeRunningOnThisMacYou2;
std::string VDAlertApplicationWasPreviouslyAdded;
// The slot opens the sentence, so the name is shown exactly as given, with no quotes round it.
std::string VDAlertWasNotAddedBecauseItWasFoundSomewhere;
// Says file manager where the name says Finder; the translation goes by the text.
std::string VDAlertGamesFromTheMacOSFinderCantBeDragged;
// Names two Sidebar rows in quotes. The advice only helps while those rows carry the same titles.
std::string VDAlertSelectAddYourOwnOrAllGamesIn;
std::string VDAlertGamePathIsMissing;
// For an entry without a location. The wrong kind of file has its own message two places below.
std::string VDAlertWasNotAddedToMyGamesBecauseYou;
std::string VDAlertAnInvalidApplicationWasChosen;
// Lists the accepted kinds of program in words. A change to what may be added has to be carried
// over here by hand, since nothing ties this list to a check.
std::string VDAlertWasNotAddedToMyGamesPleaseMake;
// The same pattern as the other quoted titles: one bare name, quotes from the text.
std::string VDAlertIsNotReady;
std::string VDAlertPleaseMakeSureTheGameHasBeenDownloaded;
// Same key as the variable ending in 2; the pair is told apart by the message.
std::string VDAlertAdditionalInstallationIsRequired;
// The shorter message. The longer one repeats it and adds a paragraph about the Find button.
std::string VDAlertComesWithItsOwnInstallerProgramClickThe;
std::string VDAlertAdditionalInstallationIsRequired2;
// A whole key of its own although its first paragraph equals the shorter message, so translating
// one does not translate the other.
std::string VDAlertComesWithItsOwnInstallerProgramClickThe2;
std::string VDAlertPleaseFinishInstallationOfTheGameFirst;
// Answers a Find asked for too early. Like its title it has no slot for the game.
std::string VDAlertTheFindButtonMayBeUsedOnceThe;
// Takes the name; the message beside it asks the user to check that the game is still on the disk.
std::string VDAlertFailedToLaunch;
std::string VDAlertAProblemOccurredWhenTryingToStartThe;
// Ends without a full stop, unlike its neighbours. The key is matched as it stands, so adding one
// means changing the translation's key too.
std::string VDAlertWasNotFound;
std::string VDAlertTheGameYouSelectedCouldNotBeFound;
// Contains a curved apostrophe. A key typed with a straight one would be a different text and
// would not match.
std::string VDAlertHasntBeenReleased;
// Covers a game that is ordered but not out yet; the processing message below covers one that is
// paid for but not ready.
std::string VDAlertThisGameHasBeenPreOrderedButIsnt;
std::string VDAlertIsInProcessing;
// Ends with the same promise as the pre-order message, but what is awaited is processing and not a
// release.
std::string VDAlertThisGameHasBeenPurchasedButIsStill;
std::string VDAlertSoftwareUpdateIsUnavailable;
// Blames an operation in progress, so trying again later makes sense; the next pair is for the
// case where it no longer does.
std::string VDAlertTheUpdateProcessCannotBeStartedAtThis;
std::string VDAlertSoftwareUpdateHasFailedTooManyTimes;
// Sends the user to a fresh download instead of another try.
std::string VDAlertPleaseDeleteThisAppAndDownloadTheLatest;
std::string VDAlertIsRunning3;
// Speaks of the demo, so the slot takes the game's name alone without the word demo.
std::string VDAlertTheDemoOfAppearsToBeRunningOn;
std::string VDAlertIsRunning4;
// Asks to quit the game itself; its title has the same key as the demo's title above.
std::string VDAlertAppearsToBeRunningOnYourMacPlease;
std::string VDAlertApplyPurchaseIsUnavailable;
// Two slots of different kinds: the name as %@, then the error number as %d. Passing them the
// other way round would give each slot the wrong type.
std::string VDAlertTheDemoOfCantBeRegisteredAsA;
// In the walk this general sentence is the title and the one with the name is the message, the
// reverse of most pairs here.
std::string VDAlertAllDemoRestrictionsHaveBeenRemovedFromThe;
// Has the game's name in quotes although it sits in the message's place.
std::string VDAlertHasBeenMovedFromDemosToPurchases;
std::string VDAlertIsNotReadyToBeDownloaded;
// The number comes before the text here, “error %d %@”, the opposite order to the Apply Purchase
// message.
std::string VDAlertTheGameCantBeDownloadedAtThisTime;
// Reports a wait, not a fault; the message says that the start comes when a slot is free.
std::string VDAlertHasBeenQueuedForDownload;
std::string VDAlertTheGameWillBeDownloadedAsSoonAs;
// Verification and installation have separate titles, so the user can tell which step a game is
// in.
std::string VDAlertIsBeingVerified;
std::string VDAlertTheIntegrityOfTheDownloadedFileIsBeing;
std::string VDAlertIsBeingInstalled;
// Asks for patience only and, unlike the quitting texts, names no risk.
std::string VDAlertPleaseWaitWhileTheGameIsInstalledTo;
// Same key as VDAlertIsMissing2. The messages differ in what the user is told to do next.
std::string VDAlertIsMissing;
// Suggests downloading again with the entry left in place.
std::string VDAlertTheGameApplicationCouldNotBeLocatedOn;
std::string VDAlertIsMissing2;
// Suggests removing the entry before the new download, the one difference from the message above
// it.
std::string VDAlertTheGameApplicationCouldNotBeLocatedOn2;
std::string VDAlertTheOrvelleFolderWasNotCreated;
// A single space that fills the message's place for a title that needs none. It keeps the walk in
// step: without it every later title would slip into a message's place.
std::string VDAlertBlank;
// Title of a pair that mirrors the shutdown pair below: starting and operational here, shutting
// down and disabled there.
std::string VDAlertOrvelleHelperIsStartingUp;
std::string VDAlertItMayBeAFewMomentsBeforeThe;
std::string VDAlertOrvelleHelperIsShuttingDown;
// Ends in the same number as other repeats, but its key is its own: “disabled” here, “operational”
// in the first.
std::string VDAlertItMayBeAFewMomentsBeforeThe2;
std::string VDAlertTheSteamApplicationWasNotFound;
// Ends in a question, so its alert has to offer an answer to it and not just an acknowledgement.
std::string VDAlertTheSoftwareRequiredToPlayThisGameCould;
std::string VDAlertAProblemOccurredWhileInstallingTheSteamSoftware;
// The %@ comes first and stands as a paragraph of its own; an empty one would leave two line
// breaks at the top. The Steam address is part of the key.
std::string VDAlertPleaseUseABrowserToDownloadSteam;
std::string VDAlertSteamCannotBeInstalled;
// The address is joined in with a full stop right after it, and both belong to the key.
std::string VDAlertThisMacDoesNotMeetSteamRequirements;
std::string VDAlertFailedToRetrieveProductDetails;
// Two slots: the game's name, then in parentheses the detail from the Server.
std::string VDAlertTheInformationNeededToDownloadWasNotReturned;
std::string VDAlertFailedToRetrieveDownloadDetails;
// The same key as the product details message; only the title tells the user which request failed.
std::string VDAlertTheInformationNeededToDownloadWasNotReturned2;
std::string VDAlertFailedToRetrieveADownloadURL;
// Gives a waiting time in words, at least 1 hour, so the text and not a slot carries that figure.
std::string VDAlertTheDownloadServersMayStillBePreparingPlease;
// The title is fixed and the message carries the name, so only the second has to be formatted.
std::string VDAlertAnUnknownErrorOccurred;
std::string VDAlertCannotBeDownloadedAtThisTime;
std::string VDAlertFailedToRetrieveOrderDetails;
// The two slots stand together with nothing between them. A separator, if wanted, has to come with
// one of the arguments.
std::string VDAlertTheInformationNeededToDownloadYourGameOr;
// The slot is for a name and the title covers both actions, updating and reinstalling, so one text
// does for either.
std::string VDAlertCantBeUpdatedOrReinstalledAtThisTime;
std::string VDAlertMakeSureYoureSignedInToOrvelleWith;
// Two quoted names, and the order carries the meaning: the first is linked to the second.
std::string VDAlertIsNowLinkedTo;
// Tells the effect of linking: one entry remains. The unlink message below tells the reverse, an
// entry in both lists.
std::string VDAlertTheGameWillOnlyAppearAsAnAdd;
std::string VDAlertIsNoLongerLinked;
// The title's link is gone, so the game shows twice, among the user's own games and in the Cloud
// list.
std::string VDAlertTheGameWillAppearAsAnAddYour;
std::string VDAlertCleanUpComplete;
// The slot is %@ and not %d: it takes an amount already written as text. With “2 GB” it reads “2
// GB of Orvelle DMG files were found”.
std::string VDAlertOfOrvelleDMGFilesWereFoundAndRemoved;
// The nothing-removed case, without a slot. In the walk it is a title of its own, followed by a
// blank message.
std::string VDAlertNoOrvelleDMGFilesWereRemovedFromYour;
// Fills the message's place for the title above; same single-space key as the other blanks.
std::string VDAlertBlank2;
// Statement and question in one title, so the name's slot sits in the first sentence.
std::string VDAlertIsReadyToPlayDoYouWantTo;
std::string VDAlertRemovingTheDownloadArchiveReducesTheSpaceUsed;
// Paired in the walk with the disabled text below, which shows there as its message. The two make
// one alert between them and so need no blank.
std::string VDAlertBetaParticipationEnabled;
std::string VDAlertBetaParticipationDisabled;
// Not walked: the enabled and disabled texts already fill a pair, and a third text would put the
// rest out of step.
std::string VDAlertIfYouExperienceProblemsWithABetaBuild;
std::string VDAlertYouMustLogInToYourOrvelleAccount;
// Again a space as the message, here for the title that asks the user to log in.
std::string VDAlertBlank3;
// Same key as the variable ending in 2, with one quoted name. What follows differs by whether the
// entry will come back.
std::string VDAlertAreYouSureYouWantToDeleteThe;
// For an entry that does not return after deletion; it promises only that the game's files stay.
std::string VDAlertThisShouldOnlyBeUsedIfTheEntry;
std::string VDAlertAreYouSureYouWantToDeleteThe2;
// Adds a second paragraph to the message above: a game of the account shows up again as a Cloud
// game.
std::string VDAlertThisShouldOnlyBeUsedIfTheEntry2;
std::string VDAlertACriticalErrorOccurredWhileTryingToCreate;
// Announces that the application will stop, so it suits only an error after which it really does.
std::string VDAlertOrvelleCannotContinueAndMustShutDownIf;
std::string VDAlertAnUnknownErrorOccurredWhileTryingToChange;
// A general closing line that does not name the fault; the title above has to do that.
std::string VDAlertIfTheProblemPersistsContactCustomerSupport;
std::string VDAlertASeriousProblemOccurredDuringGameObjectConversion;
// Two slots, the key and then its type, in a paragraph meant to be copied into a report. The
// closing line break is part of the key.
std::string VDAlertPleaseReportTheFollowingToCustomerServiceUnable;
// The slot is for the name of a category here, not of a game.
std::string VDAlertAreYouSureYouWantToRemoveThe;
// Reassures the user that only the category goes.
std::string VDAlertGamesAssignedToThisCategoryWillNotBe;
// Has no closing full stop, and that is how the key is matched.
std::string VDAlertYouCantUseThisVersionOfTheApplication;
// Two versions: the one the computer has, then the lowest one the application needs. The sentence
// turns false if they are swapped.
std::string VDAlertYouHaveMacOSTheApplicationRequiresMacOSOr;
// A question put to the user as a title; the message tells which matters belong elsewhere.
std::string VDAlertHowCanWeImproveTheOrvelleApp;
std::string VDAlertAppFeedbackIsForSuggestionsOnHowTo;
std::string VDAlertAShortcutForThisGameAlreadyExists;
// The name still says Dock, while the text says launcher, both for checking and for removing the
// shortcut.
std::string VDAlertCheckTheMacOSDockForTheShortcutIf;
std::string VDAlertTheDownloadServerIsBeingContactedPleaseWait;
// The last of the four blanks. It makes the title above a full pair; the pairs after it depend on
// that.
std::string VDAlertBlank4;
std::string VDAlertTheConnectionToTheServerHasTimedOut;
// Sends the user to check the connection before another try. It takes no error number.
std::string VDAlertPleaseVerifyThatYourMacsInternetConnectionIs;
std::string VDAlertFailedToDownload;
// The %@ comes first as its own paragraph and holds what went wrong; the advice after the blank
// line is fixed.
std::string VDAlertIfTheProblemPersistsCancelTheDownloadAnd;
// Asks instead of reporting, and its message has no slot, so this pair shows no name of a game.
std::string VDAlertDoYouWantToRetryTheDownload;
std::string VDAlertAProblemOccurredWhileDownloadingTheGameIf;
std::string VDAlertYourMacsHardDiskIsLowOnSpace;
// The slot takes the name of a disk, shown in quotes, not an amount of space as in the message two
// places below.
std::string VDAlertAutomaticDownloadsHaveBeenSuspendedPleaseUseThe;
// Same key as the variable ending in 2, with the name of the paused game. One message gives the
// space needed, the other does not.
std::string VDAlertTheDownloadForHasBeenPausedAutomatically;
// The slot takes an amount already written as text, such as “3 GB”.
std::string VDAlertYourMacsHardDiskIsLowOnSpace2;
std::string VDAlertTheDownloadForHasBeenPausedAutomatically2;
// The same advice with no amount, for use when no figure can be given. It needs no formatting.
std::string VDAlertYourMacsHardDiskIsLowOnSpace3;
std::string VDAlertSomeDownloadFeaturesMayNotBeAvailable;
// Guards its claim with “may not”, as does its title, so the pair suits a doubt about the system's
// version and not a certain failure.
std::string VDAlertThisVersionOfTheOrvelleAppMayNot;
// A fault in the address itself; the missing-file title below is for a server that did answer.
std::string VDAlertTheDownloadURLIsInvalidOrMissing;
std::string VDAlertTheDownloadRequestForNotBeResolved;
std::string VDAlertTheDownloadFileIsMissing;
// The slot takes a file's name, as in the other server messages here, where the install titles
// take the game's.
std::string VDAlertTheDownloadServerWasContactedButTheFile;
std::string VDAlertPartialFileDeliveryIsUnavailable;
// The server has the file but did not deliver a part of it, which is what the title calls partial
// delivery.
std::string VDAlertTheDownloadServerWasContactedButItCould;
// Its message has the same key as the one for chunk errors; the note in parentheses in that other
// title is the only difference the user sees.
std::string VDAlertTheFileDownloadHasTimedOut;
std::string VDAlertTheMaximumNumberOfRetriesToConnectTo;
// A key of its own because of the note in parentheses, so it needs its own translation.
std::string VDAlertTheFileDownloadHasTimedOutChunkError;
std::string VDAlertTheMaximumNumberOfRetriesToConnectTo2;
// Same key as the variable ending in 2. Which kind of error piled up is told only by the message.
std::string VDAlertTooManyDownloadFailuresToContinue;
// For data that arrived but did not check out.
std::string VDAlertTheDownloadSystemHasEncounteredTooManyChecksum;
std::string VDAlertTooManyDownloadFailuresToContinue2;
// For failures to read or write, the other way to reach the same title.
std::string VDAlertTheDownloadSystemHasEncounteredTooManyI;
std::string VDAlertDownloadFileSizeMismatch;
// Gives neither of the two sizes, only the file's name, so its one slot is the name.
std::string VDAlertTheSizeReturnedByTheDownloadServerDoes;
std::string VDAlertDownloadFileSizeUnknown;
// No exact size to compare with, as opposed to two sizes that differ.
std::string VDAlertTheDownloadServerCouldNotReturnAnExact;
std::string VDAlertDownloadVerificationFailure;
// Name first as %@, then the error number as %d.
std::string VDAlertTheChecksumOnTheDownloadedFileDidNot;
// Twelve variables share this key, this one and those ending in 2 to 12. One translation changes
// all of them; the cause is told by the message that follows each.
std::string VDAlertFailedToInstall;
// One %d. Sends the user to “Finish Install”; the later message about the same failure names
// “Launch Installer”.
std::string VDAlertTheDownloadedDmgFileForThisGameCould;
std::string VDAlertFailedToInstall2;
// One %d, then advice about permissions and the folder's location, since a new try alone may not
// help here.
std::string VDAlertTheInstallFolderCouldNotBeCreatedOn;
std::string VDAlertFailedToInstall3;
// The archive opened but was not as expected, so the advice equals that for one that did not open.
std::string VDAlertTheDownloadedDmgWasOpenedButItsContents;
std::string VDAlertFailedToInstall4;
// Quotes a tool in the Preferences, “Clean Up Downloads…”, with the single ellipsis character. The
// tool's title and this key have to change together.
std::string VDAlertYourMacsHardDiskIsRunningLowOn;
std::string VDAlertFailedToInstall5;
// Some files failed to copy. The next message is for the case where none were copied at all.
std::string VDAlertOneOrMoreGameFilesCouldNotBe;
std::string VDAlertFailedToInstall6;
// Same advice as the message above, but its own key, so a correction has to be made in both.
std::string VDAlertNoFilesWereCopiedFromTheDownloadedDmg;
std::string VDAlertFailedToInstall7;
// Files were installed but no game was found among them; a new download is advised instead of
// “Finish Install”.
std::string VDAlertTheSoftwareWasInstalledButTheGameApplication;
std::string VDAlertFailedToInstall8;
// Carries its error number at the very end of the second paragraph, unlike the messages that give
// it in the first sentence.
std::string VDAlertPleaseRemoveTheGameFromTheMyGames;
std::string VDAlertFailedToInstall9;
// Nearly the same as the message above but with no %d and one comma fewer. The two are separate
// keys, and only the other one takes a number.
std::string VDAlertPleaseRemoveTheGameFromTheMyGames2;
std::string VDAlertFailedToInstall10;
// Begins like the first install message but leads to “Launch Installer”, the button for games with
// an installer of their own.
std::string VDAlertTheDownloadedDmgFileForThisGameCould2;
std::string VDAlertFailedToInstall11;
// Covers installers and packages alike; one %d for the error.
std::string VDAlertTheInstallerOrPackageCouldNotBeOpened;
std::string VDAlertFailedToInstall12;
// The only installer message that suggests no further try, because a 32-bit program will not start
// on that system.
std::string VDAlertTheInstallerCouldNotBeOpenedErrorIt;
// The one install title with a key of its own: the name comes first, so a translation of the other
// twelve does not reach it.
std::string VDAlertFailedToInstall13;
// The installer is missing, whereas the two messages before it are about one that would not open.
std::string VDAlertTheInstallerForThisGameCouldNotBe;
std::string VDAlertApplesRosettaSoftwareWasNotFound;
// Ends in a question about installing now, so the alert needs buttons for both answers.
std::string VDAlertManyGamesRequireApplesRosettaSoftwareToPlay;
// Ends in the single ellipsis character, not three full stops; the key matches only that.
std::string VDAlertInstallingApplesRosettaSoftware;
std::string VDAlertThisMayTakeAFewMomentsPleaseMake;
// Not walked. It stands between two full pairs and has no message of its own beside it.
std::string VDAlertInstallationOfApplesRosettaSoftwareIsComplete;
// In the walk it is followed by the request to restart the app, which is thus its message.
std::string VDAlertApplesRosettaSoftwareHasBeenActivated;
std::string VDAlertPleaseQuitAndRestartTheOrvelleApp;
std::string VDAlertAnUnknownErrorOccuredWhileTryingToInstall;
// The last text the walk shows. It explains what a failed installation means for the games.
std::string VDAlertSomeGamesAndDemosMayNotBePlayable;
// From here to the end no text is walked. They are loaded and translated like the rest, so they
// may stand in any order without upsetting the pairs.
std::string VDAlertDontShowThisMessageAgain;
std::string VDAlertOVLInstallationFolder;
// Ends in the single ellipsis character, as a prompt for a choice.
std::string VDAlertSelectANewLocationForTheOrvelleFolder;
// Followed by the request to wait, which only makes sense beside it.
std::string VDAlertACriticalOperationIsInProgress;
std::string VDAlertPleaseWaitForItToCompleteAndThen;
std::string VDAlertNoFolderWasSelected;
// Uses straight single quotes round the slot where the texts above have curved double ones. The
// folder's name goes in bare either way.
std::string VDAlertAFolderAlreadyExistsAtThatLocation;
std::string VDAlertRenameOrDeleteThatFolderAndTryAgain;
// The case where the folder has something in it; the text before it speaks only of a folder that
// exists.
std::string VDAlertANonEmptyFolderAlreadyExistsAtThat;
// Offers emptying the folder as a third way out, which the advice for the plain case does not.
std::string VDAlertRenameDeleteOrRemoveTheContentsOfThat;
std::string VDAlertTheOrvelleInstallFolderHasBeenMoved;
// The slot takes the folder's name, and the apostrophe is a straight one, unlike the curved ones
// above.
std::string VDAlertItsNowInTheFolder;
// Same key as the variable ending in 2, further down; one belongs with the folder texts, the other
// with the change of a game's app.
std::string VDAlertNoChangesWereMade;
// Has the folder's name written out in quotes instead of a slot, so it needs no formatting.
std::string VDAlertTheOrvelleFolderIsAtTheDefaultLocation;
// Tells which games the feature takes, so it answers a request for one that does not qualify.
std::string VDAlertThisFeatureIsOnlyForGamesThatAre;
std::string VDAlertAreYouSureYouWantToChangeThe;
// Names the only symptoms for which changing the app is advised, since the text calls the effects
// irreversible.
std::string VDAlertChoosingADifferentAppMayCauseUnexpectedAnd;
// The slot is followed at once by the ellipsis, so the argument needs no punctuation of its own.
std::string VDAlertPleaseSelect;
std::string VDAlertGameChangeComplete;
std::string VDAlertThisGameWillNowOpen;
// Last of the four with this key. Here the doubt is about the app chosen for a game.
std::string VDAlertAreYouSure4;
std::string VDAlertAPossibleIncompatibilityWasDetectedBetweenTheGame;
std::string VDAlertNoChangesWereMade2;
// Explains why nothing was changed: the choice was the app already in use.
std::string VDAlertTheGamesExistingAppWasChosen;

namespace {

// One row of the table: where the text goes, what to look up, and whether the walk shows it.
struct Entry {
    // Points at one of the global strings above, which outlive the row; the row does not own it.
    std::string *text;
    // The English text with its slots still open, used as the key in the VDAlerts table.
    std::string key;
    bool walked; // shown by the debug walk
};

// Keys are built on each call: a few name the store's site, which may change before loading.
std::vector<Entry> entries()
{
    // Walked rows have to come in twos, title then message, because showWalkPair pairs them by
    // position alone. Of the 266 rows 238 are walked, which makes 119 alerts. A single walked row
    // put in the middle, or one flag flipped, would mispair all that follow; add two together, or
    // a blank as the message.
    return {
        {&VDAlertThisApplicationAppearsToBeDamagedOrIncomplete,
         "This application appears to be damaged or incomplete.", true},
        {&VDAlertWeRecommendThatYouDeleteThisCopyOf,
         "We recommend that you delete this copy of the Orvelle application and download a fresh copy from "
         "our website. If the problem persists, please contact Customer Support (error %d)\n",
         true},
        {&VDAlertThisMacIsAlreadyRunningACopyOf, "This computer is already running a copy of the Orvelle app.",
         true},
        {&VDAlertOnlyOneCopyOfThisSoftwareMayBe, "Only one copy of this software may be running at a time.",
         true},
        {&VDAlertOrvelleCannotBeRunFromAReadOnly, "Orvelle cannot be run from a read-only volume.", true},
        {&VDAlertYouMayBeTryingToStartOrvelleFrom,
         "You may be trying to start Orvelle from a mounted disk image (DMG) or an optical drive. Please "
         "copy Orvelle to your Applications folder and launch it from there.",
         true},
        {&VDAlertAreYouSureYouWantToResetOrvelle, "Are you sure you want to reset Orvelle?", true},
        {&VDAlertClickingResetWillClearAllOfOVLsApplication,
         "Clicking Reset will clear all of Orvelle’s application Preferences and restore its default "
         "settings.\n\nNote: Games and Demos previously installed from Orvelle will NOT be removed. However, "
         "you may want to manually add them back to My Games.",
         true},
        {&VDAlertAreYouSureYouWantToResetOrvelles, "Are you sure you want to reset Orvelle's “Store” view?",
         true},
        {&VDAlertClickingResetWillClearTheOVLAppsWeb,
         "Clicking Reset will clear the Orvelle app's web pages and caches.", true},
        {&VDAlertSoftwareIncompatibilityFoundMenuAndDockless,
         "Software incompatibility found: MenuAndDockless", true},
        {&VDAlertMenuAndDocklessIsNotCompatibleWithTheOrvelleApp,
         "MenuAndDockless is not compatible with the Orvelle app. If you experience repeated crashes while "
         "using this app, try uninstalling the MenuAndDockless SIMBL plugin.",
         true},
        {&VDAlertThisVersionOfTheOrvelleAppIsNow,
         "This version of the Orvelle app is now several revisions behind and must be updated.", true},
        {&VDAlertPleaseVisitClientDownloadPage,
         "Please visit " + VDStoreClientDownloadAddress() +
             " to download the latest version of this software.",
         true},
        {&VDAlertStoreIsTemporarilyUnavailable, VDStoreSiteName() + " is temporarily unavailable.", true},
        {&VDAlertPleaseEnjoyPlayingYourCurrentlyInstalledGamesAnd,
         "%@Please enjoy playing your currently installed Games and Demos.", true},
        {&VDAlertThisAppIsCurrentlyInOfflineMode, "This app is currently in Offline mode.", true},
        {&VDAlertToReconnectToStore,
         "To reconnect to " + VDStoreSiteName() + ", please quit and restart the app.", true},
        {&VDAlertOrvelleWillReturnToOnlineModeWhenYour,
         "Orvelle will return to Online mode when your Internet connection is restored. If the problem "
         "persists, please quit and restart the app.",
         false},
        {&VDAlertMoveOlderVersionsOfTheOrvelleAppTo, "Move older versions of the Orvelle app to the Trash?",
         true},
        {&VDAlertOneOrMoreOlderCopiesOfThisSoftware,
         "One or more older copies of this software were found on this computer. We recommend that you always run "
         "the latest version of the Orvelle software.",
         true},
        {&VDAlertMoveToTrashComplete, "Move to Trash complete.", true},
        {&VDAlertAllOlderVersionsOfTheOrvelleAppHave,
         "All older versions of the Orvelle app have been moved to the Trash.", true},
        {&VDAlertIsCurrentlyDownloading, "“%@” is currently downloading.", true},
        {&VDAlertDoYouWantToViewIt, "Do you want to view it?", true},
        {&VDAlertWasFoundInYourMyGamesList, "“%@” was found in your My Games list.", true},
        {&VDAlertDoYouWantToViewIt2, "Do you want to view it?", true},
        {&VDAlertYouMustBeSignedInToDownload, "You must be Signed In to download “%@”.", true},
        {&VDAlertThisGameWasPreviouslyPurchasedFromOrvelleTo,
         "This game was previously purchased from Orvelle. To download it, Sign In with the account that was "
         "used to purchase the game.",
         true},
        {&VDAlertIsAlreadyInstalledAndCloudLinkedToYour,
         "“%@” is already installed and Cloud Linked to your account.", true},
        {&VDAlertIfYouWantToDownloadAndInstallThe,
         "If you want to download and install the game from the Cloud, you’ll first need to locate it in My "
         "Games and use the Action menu to either “Remove Game” or “Unlink from Cloud”.",
         true},
        {&VDAlertPowerPCGamesAreNotSupported, "PowerPC games are not supported.", true},
        {&VDAlertThisGameRequiresAPowerPCProcessorAndCannot,
         "This game requires a PowerPC processor and cannot be played on this computer.",
         true},
        {&VDAlert32BitGamesAreNotSupported, "32-bit games are not supported.", true},
        {&VDAlert32BitApplicationsAreNoLongerSupportedOn,
         "32-bit applications are no longer supported on macOS.", true},
        {&VDAlertThisGameMayNotBeCompatibleWithMacOS, "This game may not be compatible with macOS %@.", true},
        {&VDAlertRequiresAMacRunningMacOSOrLaterPlease,
         "“%@” requires a Mac running macOS %@ or later. Please check the Requirements for more details.",
         true},
        {&VDAlertCanNoLongerBeFoundInYourAccount, "“%@” can no longer be found in your account.", true},
        {&VDAlertPleaseRemoveThisGame, "Please Remove this game.", true},
        {&VDAlertConnectionParseError, "Connection Parse Error", true},
        {&VDAlertErrorOccurredWhileProcessingDataFromTheServer,
         "Error %d occurred while processing data from the Server.", true},
        {&VDAlertConnectionError, "Connection Error", true},
        {&VDAlertErrorOccurredWhileConnectingToTheServer,
         "Error %d occurred while connecting to the Server (%@)", true},
        {&VDAlertAreYouSure, "Are you sure?", true},
        {&VDAlertThisWillUninstallTheGameFromThisComputer, "This will uninstall the game from this computer.",
         true},
        {&VDAlertAreYouSure2, "Are you sure?", true},
        {&VDAlertThisWillTerminateTheDownload, "This will terminate the download.", true},
        {&VDAlertThisWillTerminateTheDownloadAndRemoveThe,
         "This will terminate the download and remove the demo from the My Games list.", false},
        {&VDAlertIsRunning, "“%@” is running.", true},
        {&VDAlertAppearsToBeRunningOnThisMacYou,
         "%@ appears to be running on this computer. You must quit that app before you can remove it from My "
         "Games.",
         true},
        {&VDAlertAreYouSureYouWantToQuit, "Are you sure you want to quit?", true},
        {&VDAlertYouHaveOneOrMoreDownloadsInProgress, "You have one or more downloads in progress.", true},
        {&VDAlertResumeAllDownloads, "Resume all downloads?", true},
        {&VDAlertYouHaveOneOrMorePriorDownloadsIn,
         "You have one or more prior downloads in progress that you can resume now, or later at your "
         "choosing.",
         true},
        {&VDAlertResumeAllDownloads2, "Resume all downloads?", true},
        {&VDAlertToBeginANewDownloadYouWillNeed,
         "To begin a new download, you will need to resume all prior downloads.", true},
        {&VDAlertOneOrMoreGamesIsCurrentlyBeingInstalled,
         "One or more games is currently being installed to this computer’s disk.", true},
        {&VDAlertPleaseWaitUntilAllInstallationsAreCompleteBefore,
         "Please wait until all installations are complete before quitting this application.\n\nIf you wish, "
         "you may Quit anyway. However you risk leaving one or more new games in an unplayable state.",
         true},
        {&VDAlertCriticalDataIsBeingSavedToYourMacs, "Critical data is being saved to this computer’s disk.",
         true},
        {&VDAlertPleaseWaitAMomentBeforeQuittingQuittingToo,
         "Please wait a moment before quitting. Quitting too quickly may leave some games in an unplayable "
         "state.",
         true},
        {&VDAlertAreYouSure3, "Are you sure?", true},
        {&VDAlertTheGameWillBeDeletedFromYourMacs,
         "The game will be deleted from this computer’s disk and reinstalled.", true},
        {&VDAlertDownloadAndInstallTheNewGameVersion, "Download and install the new game version?", true},
        {&VDAlertTheOldVersionWillBeDeletedFromYour,
         "The old version will be deleted from this computer’s disk.", true},
        {&VDAlertIsRunning2, "“%@” is running.", true},
        {&VDAlertAppearsToBeRunningOnThisMacYou2,
         "%@ appears to be running on this computer. You must quit that app before you can Reinstall or Update "
         "its software.",
         true},
        {&VDAlertApplicationWasPreviouslyAdded, "Application was previously added.", true},
        {&VDAlertWasNotAddedBecauseItWasFoundSomewhere,
         "%@ was not added because it was found somewhere else in the My Games list.", true},
        {&VDAlertGamesFromTheMacOSFinderCantBeDragged,
         "Games from the file manager can’t be dragged to this view.", true},
        {&VDAlertSelectAddYourOwnOrAllGamesIn,
         "Select “Add Your Own” or “All Games” in the Sidebar and try again.", true},
        {&VDAlertGamePathIsMissing, "Game path is missing.", true},
        {&VDAlertWasNotAddedToMyGamesBecauseYou,
         "%@ was not added to My Games because you did not specify its location. Try using the Browse button "
         "to locate the game on this computer.",
         true},
        {&VDAlertAnInvalidApplicationWasChosen, "An invalid application was chosen.", true},
        {&VDAlertWasNotAddedToMyGamesPleaseMake,
         "%@ was not added to My Games: it is not a program this computer can start. Choose an application "
         "bundle (a folder whose name ends in “.app”), a desktop entry (“.desktop”), an AppImage or another "
         "executable file.", true},
        {&VDAlertIsNotReady, "“%@” is not ready.", true},
        {&VDAlertPleaseMakeSureTheGameHasBeenDownloaded,
         "Please make sure the game has been downloaded and installed before trying again.", true},
        {&VDAlertAdditionalInstallationIsRequired, "Additional installation is required.", true},
        {&VDAlertComesWithItsOwnInstallerProgramClickThe,
         "%@ comes with its own Installer program. Click the Install button below to start the installation "
         "process.",
         true},
        {&VDAlertAdditionalInstallationIsRequired2, "Additional installation is required.", true},
        {&VDAlertComesWithItsOwnInstallerProgramClickThe2,
         "%@ comes with its own Installer program. Click the Install button below to start the installation "
         "process.\n\nOnce installation is complete, it may be necessary to use the Find button to locate "
         "the installed game.",
         true},
        {&VDAlertPleaseFinishInstallationOfTheGameFirst, "Please finish installation of the game first.",
         true},
        {&VDAlertTheFindButtonMayBeUsedOnceThe,
         "The Find button may be used once the installation process is complete.", true},
        {&VDAlertFailedToLaunch, "“%@” failed to launch.", true},
        {&VDAlertAProblemOccurredWhenTryingToStartThe,
         "A problem occurred when trying to start the game. Please verify that the game is still on this "
         "computer’s disk.",
         true},
        {&VDAlertWasNotFound, "“%@” was not found", true},
        {&VDAlertTheGameYouSelectedCouldNotBeFound,
         "The game you selected could not be found on this computer’s disk. Please verify that the game is "
         "properly installed. If necessary, use the drop-down menu to reinstall the game.",
         true},
        {&VDAlertHasntBeenReleased, "“%@” hasn’t been released.", true},
        {&VDAlertThisGameHasBeenPreOrderedButIsnt,
         "This game has been Pre-Ordered but isn’t available yet. Once it’s released, the game’s status will "
         "change to show that it’s ready to be installed.",
         true},
        {&VDAlertIsInProcessing, "“%@” is in processing.", true},
        {&VDAlertThisGameHasBeenPurchasedButIsStill,
         "This game has been purchased but is still being processed. Once processing is complete, the game’s "
         "status will change to show that it’s ready to be installed.",
         true},
        {&VDAlertSoftwareUpdateIsUnavailable, "Software update is unavailable.", true},
        {&VDAlertTheUpdateProcessCannotBeStartedAtThis,
         "The update process cannot be started at this time because a critical operation is in progress.",
         true},
        {&VDAlertSoftwareUpdateHasFailedTooManyTimes, "Software update has failed too many times.", true},
        {&VDAlertPleaseDeleteThisAppAndDownloadTheLatest,
         "Please delete this app and download the latest build from Orvelle.", true},
        {&VDAlertIsRunning3, "“%@” is running.", true},
        {&VDAlertTheDemoOfAppearsToBeRunningOn,
         "The demo of %@ appears to be running on this computer. Please quit the demo before trying again.", true},
        {&VDAlertIsRunning4, "“%@” is running.", true},
        {&VDAlertAppearsToBeRunningOnYourMacPlease,
         "%@ appears to be running on this computer. Please quit the game before trying again.", true},
        {&VDAlertApplyPurchaseIsUnavailable, "Apply Purchase is unavailable.", true},
        {&VDAlertTheDemoOfCantBeRegisteredAsA,
         "The demo of %@ can’t be registered as a purchased game at this time (error %d).", true},
        {&VDAlertAllDemoRestrictionsHaveBeenRemovedFromThe,
         "All demo restrictions have been removed from the game!", true},
        {&VDAlertHasBeenMovedFromDemosToPurchases, "“%@” has been moved from Demos to Purchases.", true},
        {&VDAlertIsNotReadyToBeDownloaded, "“%@” is not ready to be downloaded.", true},
        {&VDAlertTheGameCantBeDownloadedAtThisTime,
         "The game can’t be downloaded at this time due to an invalid status (error %d %@).", true},
        {&VDAlertHasBeenQueuedForDownload, "“%@” has been queued for download.", true},
        {&VDAlertTheGameWillBeDownloadedAsSoonAs,
         "The game will be downloaded as soon as a free slot becomes available.", true},
        {&VDAlertIsBeingVerified, "“%@” is being verified.", true},
        {&VDAlertTheIntegrityOfTheDownloadedFileIsBeing,
         "The integrity of the downloaded file is being checked at this time.", true},
        {&VDAlertIsBeingInstalled, "“%@” is being installed.", true},
        {&VDAlertPleaseWaitWhileTheGameIsInstalledTo,
         "Please wait while the game is installed to this computer’s disk.", true},
        {&VDAlertIsMissing, "“%@” is missing.", true},
        {&VDAlertTheGameApplicationCouldNotBeLocatedOn,
         "The game application could not be located on this computer’s disk. If the game came from Orvelle, "
         "try downloading it again.",
         true},
        {&VDAlertIsMissing2, "“%@” is missing.", true},
        {&VDAlertTheGameApplicationCouldNotBeLocatedOn2,
         "The game application could not be located on this computer’s disk. If the game came from Orvelle, "
         "try Removing the game and then downloading it again.",
         true},
        {&VDAlertTheOrvelleFolderWasNotCreated, "The Orvelle folder was not created.", true},
        {&VDAlertBlank, " ", true},
        {&VDAlertOrvelleHelperIsStartingUp, "Orvelle Helper is starting up.", true},
        {&VDAlertItMayBeAFewMomentsBeforeThe,
         "It may be a few moments before the service is fully operational.", true},
        {&VDAlertOrvelleHelperIsShuttingDown, "Orvelle Helper is shutting down.", true},
        {&VDAlertItMayBeAFewMomentsBeforeThe2,
         "It may be a few moments before the service is completely disabled.", true},
        {&VDAlertTheSteamApplicationWasNotFound, "The Steam application was not found.", true},
        {&VDAlertTheSoftwareRequiredToPlayThisGameCould,
         "The software required to play this game could not be found on this computer. Do you want to download "
         "and install Steam now?",
         true},
        {&VDAlertAProblemOccurredWhileInstallingTheSteamSoftware,
         "A problem occurred while installing the Steam software.", true},
        {&VDAlertPleaseUseABrowserToDownloadSteam,
         "%@\n\nPlease use a web browser and visit " +
             std::string(VDSteamClientWebsite) + " to download the Steam software.",
         true},
        {&VDAlertSteamCannotBeInstalled, "Steam cannot be installed.", true},
        {&VDAlertThisMacDoesNotMeetSteamRequirements,
         "Sorry, but this computer does not meet the minimum requirements for running Steam. For more information "
         "please visit " +
             std::string(VDSteamClientWebsite) + ".",
         true},
        {&VDAlertFailedToRetrieveProductDetails, "Failed to retrieve product details.", true},
        {&VDAlertTheInformationNeededToDownloadWasNotReturned,
         "The information needed to download %@ was not returned by the Server (%@).", true},
        {&VDAlertFailedToRetrieveDownloadDetails, "Failed to retrieve download details.", true},
        {&VDAlertTheInformationNeededToDownloadWasNotReturned2,
         "The information needed to download %@ was not returned by the Server (%@).", true},
        {&VDAlertFailedToRetrieveADownloadURL, "Failed to retrieve a download URL.", true},
        {&VDAlertTheDownloadServersMayStillBePreparingPlease,
         "The download Servers may still be preparing %@. Please wait at least 1 hour before retrying the "
         "download.",
         true},
        {&VDAlertAnUnknownErrorOccurred, "An unknown error occurred.", true},
        {&VDAlertCannotBeDownloadedAtThisTime, "%@ cannot be downloaded at this time.", true},
        {&VDAlertFailedToRetrieveOrderDetails, "Failed to retrieve order details.", true},
        {&VDAlertTheInformationNeededToDownloadYourGameOr,
         "The information needed to download your game or games was not returned by the Server (%@%@).",
         true},
        {&VDAlertCantBeUpdatedOrReinstalledAtThisTime, "“%@” can’t be updated or reinstalled at this time.",
         true},
        {&VDAlertMakeSureYoureSignedInToOrvelleWith,
         "Make sure you’re Signed In to Orvelle with the account that was used to purchase the game. If the "
         "problem persists, please contact Customer Support.",
         true},
        {&VDAlertIsNowLinkedTo, "“%@” is now linked to “%@”.", true},
        {&VDAlertTheGameWillOnlyAppearAsAnAdd,
         "The game will only appear as an Add Your Own game and will no longer appear as part of the Cloud "
         "list.",
         true},
        {&VDAlertIsNoLongerLinked, "“%@” is no longer linked.", true},
        {&VDAlertTheGameWillAppearAsAnAddYour,
         "The game will appear as an Add Your Own game as well as part of the Cloud list.", true},
        {&VDAlertCleanUpComplete, "Clean up complete.", true},
        {&VDAlertOfOrvelleDMGFilesWereFoundAndRemoved,
         "%@ of Orvelle DMG files were found and removed from this computer’s system disk.", true},
        {&VDAlertNoOrvelleDMGFilesWereRemovedFromYour,
         "No Orvelle DMG files were removed from this computer’s system disk.", true},
        {&VDAlertBlank2, " ", true},
        {&VDAlertIsReadyToPlayDoYouWantTo,
         "“%@” is ready to play. Do you want to remove the download archive?", true},
        {&VDAlertRemovingTheDownloadArchiveReducesTheSpaceUsed,
         "Removing the download archive reduces the space used on your disk.", true},
        {&VDAlertBetaParticipationEnabled, "Beta participation enabled.", true},
        {&VDAlertBetaParticipationDisabled, "Beta participation disabled.", true},
        {&VDAlertIfYouExperienceProblemsWithABetaBuild,
         "If you experience problems with a Beta build of this app, visit the Orvelle website and download "
         "the current non-Beta release.",
         false},
        {&VDAlertYouMustLogInToYourOrvelleAccount,
         "You must log in to your Orvelle account to perform this action.", true},
        {&VDAlertBlank3, " ", true},
        {&VDAlertAreYouSureYouWantToDeleteThe, "Are you sure you want to delete the entry “%@”?", true},
        {&VDAlertThisShouldOnlyBeUsedIfTheEntry,
         "This should only be used if the entry becomes unresponsive. Any downloaded and installed game "
         "files will be left intact.",
         true},
        {&VDAlertAreYouSureYouWantToDeleteThe2, "Are you sure you want to delete the entry “%@”?", true},
        {&VDAlertThisShouldOnlyBeUsedIfTheEntry2,
         "This should only be used if the entry becomes unresponsive. Any downloaded and installed game "
         "files will be left intact.\n\nSince the game is part of your Orvelle account, it will re-appear as "
         "a Cloud game.",
         true},
        {&VDAlertACriticalErrorOccurredWhileTryingToCreate,
         "A critical error occurred while trying to create the download folder.", true},
        {&VDAlertOrvelleCannotContinueAndMustShutDownIf,
         "Orvelle cannot continue and must shut down. If the problem persists contact Customer Support.",
         true},
        {&VDAlertAnUnknownErrorOccurredWhileTryingToChange,
         "An unknown error occurred while trying to change the installation folder.", true},
        {&VDAlertIfTheProblemPersistsContactCustomerSupport,
         "If the problem persists contact Customer Support.", true},
        {&VDAlertASeriousProblemOccurredDuringGameObjectConversion,
         "A serious problem occurred during game object conversion.", true},
        {&VDAlertPleaseReportTheFollowingToCustomerServiceUnable,
         "Please report the following to Customer Service:\n\nUnable to convert key %@ of type %@ to a "
         "property\n",
         true},
        {&VDAlertAreYouSureYouWantToRemoveThe, "Are you sure you want to remove the category “%@”?", true},
        {&VDAlertGamesAssignedToThisCategoryWillNotBe,
         "Games assigned to this category will not be affected.", true},
        {&VDAlertYouCantUseThisVersionOfTheApplication,
         "You can’t use this version of the application “%@” with this version of macOS", true},
        {&VDAlertYouHaveMacOSTheApplicationRequiresMacOSOr,
         "You have macOS %@. The application requires macOS %@ or later.", true},
        {&VDAlertHowCanWeImproveTheOrvelleApp, "How can we improve the Orvelle app?", true},
        {&VDAlertAppFeedbackIsForSuggestionsOnHowTo,
         "App Feedback is for suggestions on how to improve this application. If you’re having an issue with "
         "a particular Game, Purchase, the Store, etc, please contact Customer Support.",
         true},
        {&VDAlertAShortcutForThisGameAlreadyExists, "A shortcut for this game already exists.", true},
        {&VDAlertCheckTheMacOSDockForTheShortcutIf,
         "Check the launcher for the shortcut. If the shortcut doesn’t work, remove it from the launcher and "
         "then recreate it using the Action menu.",
         true},
        {&VDAlertTheDownloadServerIsBeingContactedPleaseWait,
         "The download server is being contacted. Please wait.", true},
        {&VDAlertBlank4, " ", true},
        {&VDAlertTheConnectionToTheServerHasTimedOut, "The connection to the Server has timed out.", true},
        {&VDAlertPleaseVerifyThatYourMacsInternetConnectionIs,
         "Please verify that this computer’s Internet connection is working before trying again.", true},
        {&VDAlertFailedToDownload, "“%@” failed to download.", true},
        {&VDAlertIfTheProblemPersistsCancelTheDownloadAnd,
         "%@\n\nIf the problem persists, Cancel the download and contact Customer Support.", true},
        {&VDAlertDoYouWantToRetryTheDownload, "Do you want to Retry the download?", true},
        {&VDAlertAProblemOccurredWhileDownloadingTheGameIf,
         "A problem occurred while downloading the game. If the problem persists, Cancel the download and "
         "contact Customer Support.",
         true},
        {&VDAlertYourMacsHardDiskIsLowOnSpace, "This computer’s disk is low on space.", true},
        {&VDAlertAutomaticDownloadsHaveBeenSuspendedPleaseUseThe,
         "Automatic downloads have been suspended. Please use the file manager or this app’s Preferences to "
         "reclaim space on “%@”.\n\nWhen you’re done, you may Resume your downloads in My Games.",
         true},
        {&VDAlertTheDownloadForHasBeenPausedAutomatically,
         "The download for “%@” has been paused automatically.", true},
        {&VDAlertYourMacsHardDiskIsLowOnSpace2,
         "This computer’s disk is low on space. Please use the file manager or this app’s Preferences to reclaim "
         "at least %@ of space on your hard disk before resuming your download.",
         true},
        {&VDAlertTheDownloadForHasBeenPausedAutomatically2,
         "The download for “%@” has been paused automatically.", true},
        {&VDAlertYourMacsHardDiskIsLowOnSpace3,
         "This computer’s disk is low on space. Please use the file manager or this app’s Preferences to reclaim "
         "space on your hard disk before resuming your download.",
         true},
        {&VDAlertSomeDownloadFeaturesMayNotBeAvailable, "Some Download features may not be available.", true},
        {&VDAlertThisVersionOfTheOrvelleAppMayNot,
         "This version of the Orvelle app may not be fully compatible with your version of the operating system. Please "
         "check for updates, and contact Customer Support if you continue to see this message.",
         true},
        {&VDAlertTheDownloadURLIsInvalidOrMissing, "The download URL is invalid or missing.", true},
        {&VDAlertTheDownloadRequestForNotBeResolved, "The download request for “%@” not be resolved.", true},
        {&VDAlertTheDownloadFileIsMissing, "The download file is missing.", true},
        {&VDAlertTheDownloadServerWasContactedButTheFile,
         "The download server was contacted but the file “%@” could not be found.", true},
        {&VDAlertPartialFileDeliveryIsUnavailable, "Partial file delivery is unavailable.", true},
        {&VDAlertTheDownloadServerWasContactedButItCould,
         "The download server was contacted but it could not deliver part of the file “%@”.", true},
        {&VDAlertTheFileDownloadHasTimedOut, "The file download has timed out.", true},
        {&VDAlertTheMaximumNumberOfRetriesToConnectTo,
         "The maximum number of retries to connect to the file “%@” has been reached.", true},
        {&VDAlertTheFileDownloadHasTimedOutChunkError, "The file download has timed out (chunk error).",
         true},
        {&VDAlertTheMaximumNumberOfRetriesToConnectTo2,
         "The maximum number of retries to connect to the file “%@” has been reached.", true},
        {&VDAlertTooManyDownloadFailuresToContinue, "Too many download failures to continue.", true},
        {&VDAlertTheDownloadSystemHasEncounteredTooManyChecksum,
         "The download system has encountered too many checksum errors while trying to download the file "
         "“%@”.",
         true},
        {&VDAlertTooManyDownloadFailuresToContinue2, "Too many download failures to continue.", true},
        {&VDAlertTheDownloadSystemHasEncounteredTooManyI,
         "The download system has encountered too many I/O errors while trying to download the file “%@”.",
         true},
        {&VDAlertDownloadFileSizeMismatch, "Download file size mismatch.", true},
        {&VDAlertTheSizeReturnedByTheDownloadServerDoes,
         "The size returned by the download server does not match the size expected for the file “%@”.",
         true},
        {&VDAlertDownloadFileSizeUnknown, "Download file size unknown.", true},
        {&VDAlertTheDownloadServerCouldNotReturnAnExact,
         "The download server could not return an exact size for the file “%@”.", true},
        {&VDAlertDownloadVerificationFailure, "Download verification failure.", true},
        {&VDAlertTheChecksumOnTheDownloadedFileDidNot,
         "The checksum on the downloaded file “%@” did not pass (error %d).", true},
        {&VDAlertFailedToInstall, "Failed to install “%@”.", true},
        {&VDAlertTheDownloadedDmgFileForThisGameCould,
         "The downloaded .dmg file for this game could not be opened (error %d).\n\nPlease locate the game "
         "in the My Games list and click “Finish Install” to try again. If the problem persists quit Orvelle "
         "and restart this computer before trying again.",
         true},
        {&VDAlertFailedToInstall2, "Failed to install “%@”.", true},
        {&VDAlertTheInstallFolderCouldNotBeCreatedOn,
         "The install folder could not be created on this computer’s disk (error %d).\n\nPlease locate the "
         "game in the My Games list and click “Finish Install” to try again. If the problem persists, it "
         "could mean that your user account doesn’t have the correct permissions to create new folders. Try "
         "using the Preferences to change the Orvelle folder location.",
         true},
        {&VDAlertFailedToInstall3, "Failed to install “%@”.", true},
        {&VDAlertTheDownloadedDmgWasOpenedButItsContents,
         "The downloaded .dmg was opened but its contents could not be found (error %d).\n\nPlease locate "
         "the game in the My Games list and click “Finish Install” to try again. If the problem persists "
         "quit Orvelle and restart this computer before trying again.",
         true},
        {&VDAlertFailedToInstall4, "Failed to install “%@”.", true},
        {&VDAlertYourMacsHardDiskIsRunningLowOn,
         "This computer’s disk is running low on free space (error %d).\n\nPlease use the file manager or the "
         "“Clean Up Downloads…” tool in the Preferences to reclaim space on this computer’s disk. After "
         "reclaiming disk space, locate the game in the My Games list and click “Finish Install” to try "
         "again.",
         true},
        {&VDAlertFailedToInstall5, "Failed to install “%@”.", true},
        {&VDAlertOneOrMoreGameFilesCouldNotBe,
         "One or more game files could not be copied from the downloaded .dmg file to this computer’s disk "
         "(error %d).\n\nPlease locate the game in the My Games list and click “Finish Install” to try "
         "again. If the problem persists, it could mean that your user account doesn’t have the correct "
         "permissions to write new files. Try using the Preferences to change the Orvelle folder location.",
         true},
        {&VDAlertFailedToInstall6, "Failed to install “%@”.", true},
        {&VDAlertNoFilesWereCopiedFromTheDownloadedDmg,
         "No files were copied from the downloaded .dmg file to this computer’s disk (error %d).\n\nPlease "
         "locate the game in the My Games list and click “Finish Install” to try again. If the problem "
         "persists, it could mean that your user account doesn’t have the correct permissions to write new "
         "files. Try using the Preferences to change the Orvelle folder location.",
         true},
        {&VDAlertFailedToInstall7, "Failed to install “%@”.", true},
        {&VDAlertTheSoftwareWasInstalledButTheGameApplication,
         "The software was installed but the game application could not be found (error %d).\n\nPlease "
         "remove the game from the My Games list and download it again. If the problem persists contact "
         "Customer Support.",
         true},
        {&VDAlertFailedToInstall8, "Failed to install “%@”.", true},
        {&VDAlertPleaseRemoveTheGameFromTheMyGames,
         "Please remove the game from the My Games list and download it again.\n\nIf the problem persists, "
         "quit Orvelle and restart this computer before trying again (error %d).",
         true},
        {&VDAlertFailedToInstall9, "Failed to install “%@”.", true},
        {&VDAlertPleaseRemoveTheGameFromTheMyGames2,
         "Please remove the game from the My Games list and download it again.\n\nIf the problem persists "
         "quit Orvelle and restart this computer before trying again.",
         true},
        {&VDAlertFailedToInstall10, "Failed to install “%@”.", true},
        {&VDAlertTheDownloadedDmgFileForThisGameCould2,
         "The downloaded .dmg file for this game could not be opened (error %d).\n\nPlease locate the game "
         "in the My Games list and click “Launch Installer” to try again. If the problem persists quit "
         "Orvelle and restart this computer before trying again.",
         true},
        {&VDAlertFailedToInstall11, "Failed to install “%@”.", true},
        {&VDAlertTheInstallerOrPackageCouldNotBeOpened,
         "The installer or package could not be opened (error %d).\n\nPlease locate the game in the My Games "
         "list and click “Launch Installer” to try again. If the problem persists quit Orvelle and restart "
         "this computer before trying again.",
         true},
        {&VDAlertFailedToInstall12, "Failed to install “%@”.", true},
        {&VDAlertTheInstallerCouldNotBeOpenedErrorIt,
         "The installer could not be opened (error %d).\n\nIt contains a 32-bit binary and is incompatible "
         "with this version of macOS.",
         true},
        {&VDAlertFailedToInstall13, "“%@” failed to install.", true},
        {&VDAlertTheInstallerForThisGameCouldNotBe,
         "The installer for this game could not be found (error %d).\n\nPlease locate the game in the My "
         "Games list and click “Launch Installer” to try again. If the problem persists quit Orvelle and "
         "restart this computer before trying again.",
         true},
        {&VDAlertApplesRosettaSoftwareWasNotFound, "Apple’s Rosetta software was not found.", true},
        {&VDAlertManyGamesRequireApplesRosettaSoftwareToPlay,
         "Many games require Apple’s Rosetta software to play. Do you want to install it now?", true},
        {&VDAlertInstallingApplesRosettaSoftware, "Installing Apple’s Rosetta software…", true},
        {&VDAlertThisMayTakeAFewMomentsPleaseMake,
         "This may take a few moments. Please make sure this computer is connected to the Internet during "
         "installation.",
         true},
        {&VDAlertInstallationOfApplesRosettaSoftwareIsComplete,
         "Installation of Apple’s Rosetta software is complete.", false},
        {&VDAlertApplesRosettaSoftwareHasBeenActivated, "Apple’s Rosetta software has been activated.", true},
        {&VDAlertPleaseQuitAndRestartTheOrvelleApp, "Please quit and restart the Orvelle app.", true},
        {&VDAlertAnUnknownErrorOccuredWhileTryingToInstall,
         "An unknown error occured while trying to install Apple’s Rosetta software.", true},
        {&VDAlertSomeGamesAndDemosMayNotBePlayable,
         "Some Games and Demos may not be playable until Rosetta is properly installed. Please consult "
         "Apple’s documentation for more information.",
         true},
        {&VDAlertDontShowThisMessageAgain, "Don’t show this message again.", false},
        {&VDAlertOVLInstallationFolder, "OVL Installation Folder", false},
        {&VDAlertSelectANewLocationForTheOrvelleFolder, "Select a new location for the Orvelle folder…",
         false},
        {&VDAlertACriticalOperationIsInProgress, "A critical operation is in progress.", false},
        {&VDAlertPleaseWaitForItToCompleteAndThen, "Please wait for it to complete and then try again.",
         false},
        {&VDAlertNoFolderWasSelected, "No folder was selected.", false},
        {&VDAlertAFolderAlreadyExistsAtThatLocation, "A '%@' folder already exists at that location.", false},
        {&VDAlertRenameOrDeleteThatFolderAndTryAgain, "Rename or delete that folder and try again.", false},
        {&VDAlertANonEmptyFolderAlreadyExistsAtThat,
         "A non-empty '%@' folder already exists at that location.", false},
        {&VDAlertRenameDeleteOrRemoveTheContentsOfThat,
         "Rename, delete, or remove the contents of that folder and try again.", false},
        {&VDAlertTheOrvelleInstallFolderHasBeenMoved, "The Orvelle install folder has been moved.", false},
        {&VDAlertItsNowInTheFolder, "It's now in the '%@' folder.", false},
        {&VDAlertNoChangesWereMade, "No changes were made.", false},
        {&VDAlertTheOrvelleFolderIsAtTheDefaultLocation, "The 'Orvelle' folder is at the default location.",
         false},
        {&VDAlertThisFeatureIsOnlyForGamesThatAre,
         "This feature is only for games that are installed and ready to play.", false},
        {&VDAlertAreYouSureYouWantToChangeThe,
         "Are you sure you want to change the app associated with this game?", false},
        {&VDAlertChoosingADifferentAppMayCauseUnexpectedAnd,
         "Choosing a different app may cause unexpected and irreversible complications. Continue only if the "
         "game's Play button is unresponsive or opens the wrong app.",
         false},
        {&VDAlertPleaseSelect, "Please select %@…", false},
        {&VDAlertGameChangeComplete, "Game change complete.", false},
        {&VDAlertThisGameWillNowOpen, "This game will now open ‘%@‘", false},
        {&VDAlertAreYouSure4, "Are you sure?", false},
        {&VDAlertAPossibleIncompatibilityWasDetectedBetweenTheGame,
         "A possible incompatibility was detected between the game and the app you chose.", false},
        {&VDAlertNoChangesWereMade2, "No changes were made.", false},
        {&VDAlertTheGamesExistingAppWasChosen, "The game's existing app was chosen.", false},
    };
}

} // namespace

namespace {

// Only the alert texts are looked up in this table; the walk's own buttons use the default one.
constexpr const char *alertsTable = "VDAlerts";

// The loaded texts of the walked rows, in row order, so even positions are titles and odd ones
// messages. Being a static inside the function, it exists from its first use on, whichever caller
// comes first.
std::vector<std::string> &walkStrings()
{
    static std::vector<std::string> strings;
    return strings;
}

// One alert of the walk; the next is shown once it is answered.
void showWalkPair(std::size_t pair)
{
    const auto &strings = walkStrings();
    // Rounds down, so a last title without a message would not be shown. Before loading the list
    // is empty and pairs is 0, which ends the walk at once.
    const std::size_t pairs = strings.size() / 2;
    if (pair >= pairs)
        return;
    Platform::AlertRequest request;
    request.title = strings[pair * 2];
    request.message = strings[pair * 2 + 1];
    request.style = Platform::AlertStyle::Warning;
    request.buttonTitles = {Platform::localizedString("Keep Going"),
                            Platform::localizedString("Stop The Test!"),
                            VDFormatString("%d of %d", {pair + 1, pairs})};
    // Escape stops the walk.
    request.cancelButton = 1;
    // Only the second button, “Stop The Test!”, or Escape ends the walk. The third shows the
    // place, “1 of 119” at first, and goes on like “Keep Going”. The pair is captured by value
    // because the answer may come after this call has returned.
    VDAlertPresenter().present(request, [pair](const Platform::AlertAnswer &answer) {
        if (answer.response != Platform::AlertResponse::second)
            showWalkPair(pair + 1);
    });
}

} // namespace

// Looks up each row's key and stores the result in its variable. It may be called again, for
// instance after the store's site has changed: the keys are built afresh and every variable is
// overwritten.
void VDLoadAlertStrings()
{
    auto &walk = walkStrings();
    // Without this a second load would add to the list, 476 texts instead of 238, and the walk
    // would show everything twice.
    walk.clear();
    for (const auto &entry : entries()) {
        *entry.text = Platform::localizedString(entry.key, alertsTable);
        // The list gets a copy of the translated text, so later changes to a variable do not reach
        // the walk until the next load.
        if (entry.walked)
            walk.push_back(*entry.text);
    }
}

// Starts at the first pair; each answer leads to the next from inside showWalkPair. The strings
// have to be loaded first, or nothing is shown.
void VDTestAlertStrings()
{
    showWalkPair(0);
}

// Lists every row, walked or not, with a pointer to the live variable and the untranslated key.
// The variables are not filled by this call, so the pointers lead to empty strings before loading.
std::vector<VDAlertStringEntry> VDAlertStringEntries()
{
    std::vector<VDAlertStringEntry> result;
    // The table is a temporary built for this loop, which is why the keys can be moved out of it
    // instead of copied.
    for (auto &entry : entries())
        result.push_back({entry.text, std::move(entry.key)});
    return result;
}

// Returns the list itself and not a copy: after another load the reference shows the new texts,
// while references to single strings in it are no longer valid.
const std::vector<std::string> &VDAlertWalkStrings()
{
    return walkStrings();
}
