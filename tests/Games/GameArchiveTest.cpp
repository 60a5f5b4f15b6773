/*
 * Checks how a game record is stored and read back: encoded as a keyed archive, encrypted into a
 * container and saved in the products folder under its GUID. Tests either go through the whole
 * path or hand decode an archive built by archiveWith, which can hold versions and value types the
 * record itself would not write. Saving and deleting run on a queue, so waitForArchives has to
 * come before a look at the file. GameEnvironment provides the products folder and collects the
 * reports the reader sends.
 */
#include "tests/Games/GameTestSupport.hpp"

#include "Client/Foundation/ContainerPassphrases.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/KeyedArchive.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace OrvelleTest;
using Platform::Value;
namespace fs = std::filesystem;

const fs::path goldenFile = fs::path(ORVELLE_TEST_FIXTURES) / "Games" / "golden.ovlgame";

// A record with every archived key set to a value of its type.
std::shared_ptr<VDGame> makeFullRecord()
{
    auto game = VDGame::create();
    // The type is chosen by key name, apart from booleans, which are recognized by their current
    // value. A key without a branch gets a string, so a new archived key of another type needs a
    // branch of its own.
    for (const auto &key : VDGame::archivedKeys()) {
        const Value current = game->valueForKey(key);
        // These four are set through their own setters after the loop.
        if (key == "status" || key == "appType" || key == "categoryTags" || key == "GUID")
            continue;
        if (current.isBool())
            game->setValueForKey(key, Value(true));
        else if (key == "demoDownloadEstimate" || key == "fullDownloadEstimate" || key == "allocatedSizeOnDisk")
            game->setValueForKey(key, Value(std::int64_t(5'000'000'000)));
        else if (key == "totalTimePlayed")
            game->setValueForKey(key, Value(3600.5));
        else if (key == "appBookmark")
            game->setValueForKey(key, Value(Platform::Data{1, 2, 3, 0, 255}));
        else if (key == "lastPlayed")
            game->setValueForKey(key, Value(Platform::Date{1'700'000'000.25}));
        else if (key == "multipleBinaryArray")
            game->setValueForKey(key, Value(Platform::Array{Value(Platform::Dictionary{{"path", Value("A.app")}})}));
        else
            game->setValueForKey(key, Value(key + " välue"));
    }
    // The GUID is fixed because it names the file and is part of the bytes compared with the
    // golden file.
    game->setGUID("0F1E2D3C-GOLDEN-RECORD");
    game->setAppType("II");
    game->setStatus(std::string(VDGameStatus::GameReady));
    game->setCategoryTags({{"all", Value(-1)}, {"purchase", Value(3)}, {"custom01", Value(0)}});
    // Progress is not archived; it is set so that the tests can see it missing from a copy that
    // was read back.
    game->setProgressPercentComplete(40);
    game->setProgressText("Downloading");
    return game;
}

// Compares archived keys alone, so differences in progress or list membership go unnoticed here.
void expectSameArchivedValues(const VDGame &expected, const VDGame &actual)
{
    for (const auto &key : VDGame::archivedKeys())
        EXPECT_EQ(actual.valueForKey(key), expected.valueForKey(key)) << key;
}

Platform::Data archiveWith(const Platform::Dictionary &values)
{
    // Writes the given values as they are and adds no ObjectVersion, so a caller that leaves it
    // out gets an archive without a version.
    Platform::KeyedArchiver archiver("VDGame");
    for (const auto &[key, value] : values)
        archiver.encode(key, value);
    return *archiver.finish();
}

TEST(GameArchive, RoundTripThroughItsFileKeepsEveryArchivedKey)
{
    GameEnvironment env;
    auto game = makeFullRecord();
    game->encryptAndArchive();
    env.waitForArchives();

    const fs::path path = env.products / "0F1E2D3C-GOLDEN-RECORD.ovlgame";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Read and write for the owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto read = VDGame::gameWithEncryptedArchive(path);
    ASSERT_TRUE(read) << read.error().message;
    const auto &copy = **read;
    expectSameArchivedValues(*game, copy);
    std::vector<std::string> failures;
    // Every property but the transient progress (not archived) matches.
    copy.isEquivalent(*game, failures);
    // The copy is the one asked, so its value comes first: 0 in the copy, 40 in the record. "(?s)"
    // marks a property that is empty in the copy but set in the record.
    EXPECT_EQ(failures, (std::vector<std::string>{"progressText(?s)",
                                                  "progressPercentComplete(!=) NSNumber 0 NSNumber 40"}));
    EXPECT_EQ(copy.gameObjectVersion(), 3);
    EXPECT_EQ(copy.fastStatus(), game->fastStatus());
    EXPECT_EQ(copy.fastAppType(), 0); // "II" is two characters
    // Transient state starts empty.
    EXPECT_EQ(copy.progressPercentComplete(), 0);
    EXPECT_EQ(copy.progressText(), "");
    EXPECT_FALSE(copy.isInContentArray());
}

TEST(GameArchive, GoldenFileGuardsTheFormat)
{
    GameEnvironment env;
    auto game = makeFullRecord();
    auto payload = game->encode();
    ASSERT_TRUE(payload);
    auto container = Encryption::encryptDataWithKey(*payload, ContainerPassphrases::gameArchiveDefault);
    ASSERT_TRUE(container);
    // With this variable set, the golden file is replaced before it is read, so the comparison
    // below passes in any case. Set it just for an intended change of format, as the earlier file
    // is overwritten.
    if (std::getenv("ORVELLE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(Platform::AtomicFile::writeFile(goldenFile, *container));
    }

    auto golden = Platform::AtomicFile::readFile(goldenFile);
    ASSERT_TRUE(golden) << "missing " << goldenFile;
    // The comparison is byte by byte, so encoding and encryption both have to give the same result
    // for the same record.
    EXPECT_EQ(*golden, *container) << "the archive format changed; old files would no longer read the same";

    // The stored file is also read back, since equal bytes alone do not show that the reader still
    // understands them.
    auto read = VDGame::gameWithEncryptedData(*golden);
    ASSERT_TRUE(read);
    expectSameArchivedValues(*game, **read);
}

TEST(GameArchive, VersionRules)
{
    struct Case {
        const char *name;
        std::optional<std::int64_t> version;
        bool yieldsRecord;
    };
    // Versions below 2 and a missing version are refused. Version 4 is accepted although records
    // are written as 3, so a higher number is no reason to refuse an archive.
    const Case cases[] = {{"missing", std::nullopt, false}, {"v0", 0, false}, {"v1", 1, false},
                          {"v2", 2, true},                  {"v3", 3, true},  {"v4", 4, true}};
    for (const auto &c : cases) {
        GameEnvironment env;
        const std::string guid = std::string("GUID-") + c.name;
        const fs::path file = env.products / (guid + ".ovlgame");
        // Only the GUID inside the archive links it to this file, as decode is given bytes and no
        // path.
        ASSERT_TRUE(Platform::AtomicFile::writeFile(file, std::string_view("old")));
        Platform::Dictionary values{{"GUID", Value(guid)}, {"title", Value("Old")}};
        if (c.version)
            values["ObjectVersion"] = Value(*c.version);

        auto game = VDGame::decode(archiveWith(values));
        // The deletion goes through the archive queue and may still be waiting when decode
        // returns.
        env.waitForArchives();
        EXPECT_EQ(bool(game), c.yieldsRecord) << c.name;
        EXPECT_EQ(fs::exists(file), c.yieldsRecord) << c.name << ": a refused archive's file is deleted";
        if (game) {
            EXPECT_EQ((*game)->gameObjectVersion(), *c.version);
            EXPECT_EQ((*game)->title(), "Old");
        } else {
            EXPECT_EQ(game.error().code, VDGameArchiveError::RejectedVersion);
        }
    }
}

TEST(GameArchive, OnlyWellFormedGuidsNameAFile)
{
    GameEnvironment env;
    EXPECT_EQ(VDGame::archivePathForGUID("0F1E2D3C-ab_9"), env.products / "0F1E2D3C-ab_9.ovlgame");
    // A name may not hold a path separator, a dot or white space. The trailing newline has a case
    // of its own because some pattern matchers let it pass at the end of a text.
    for (const char *guid : {"", "../outside", "a/b", "/tmp/x", ".", "..", "x y", "x\n"}) {
        SCOPED_TRACE(guid);
        EXPECT_TRUE(VDGame::archivePathForGUID(guid).empty());
    }
    // No products folder names no file (a bare name would land in the working folder).
    for (const char *folder : {"", "relative/products"}) {
        SCOPED_TRACE(folder);
        // Works on a copy of the installed services with one function replaced, and installs the
        // earlier function again afterwards so that the rest of the test finds its real folder.
        auto services = *VDGameServices::current();
        const auto saved = services.productsDirectory;
        services.productsDirectory = [folder] { return std::filesystem::path(folder); };
        VDGameServices::install(services);
        EXPECT_TRUE(VDGame::archivePathForGUID("0F1E2D3C-ab_9").empty());
        services.productsDirectory = saved;
        VDGameServices::install(services);
    }

    // An old archive names the file to delete: one outside the Products folder stays.
    const fs::path outside = env.products.parent_path() / "outside.ovlgame";
    // This is the file that "../outside" would lead to from the products folder. Version 1 makes
    // decode refuse the archive, which is when it would delete the file the GUID names.
    ASSERT_TRUE(Platform::AtomicFile::writeFile(outside, std::string_view("another record")));
    EXPECT_FALSE(VDGame::decode(archiveWith({{"GUID", Value("../outside")}, {"ObjectVersion", Value(1)}})));
    env.waitForArchives();
    EXPECT_TRUE(fs::exists(outside));
}

TEST(GameArchive, ServerValuesAreKeptInAFormTheArchiveReadsBack)
{
    GameEnvironment env;
    using Platform::Array;
    using Platform::Date;
    using Platform::Dictionary;
    // 978307200 is the start of 2001 in Unix time, and the second number is the largest signed
    // 32-bit value. A later date is moved back to this limit, so 2100-01-01 is kept as a day in
    // 2069.
    constexpr double latestDate = 978307200.0 + 2147483647.0; // 2069-01-19T03:14:07Z
    const struct {
        // Values from the server are converted where possible. Bytes that are not UTF-8 become
        // U+FFFD, a NUL is dropped, and the number 0x99 becomes the text "153". The text "3600"
        // turns into an integer and "36.5" into a fraction. Text that is no number or date leaves
        // the property empty. The same rules reach into nested arrays and dictionaries, where 5
        // becomes "5".
        const char *serverKey;
        Value sent;
        const char *key;
        Value kept; // null: refused, the property is empty
    } cases[] = {
        {"Title", Value("Caf\xe9 Tycoon"), "title", Value("Caf\uFFFD Tycoon")},
        {"Title", Value(std::string("Nul\0led", 7)), "title", Value("Nulled")},
        {"CPUArch", Value("\x99"), "cpuArch", Value("\uFFFD")},
        {"CPUArch", Value(std::int64_t{0x99}), "cpuArch", Value("153")},
        {"TotalTimePlayed", Value("3600"), "totalTimePlayed", Value(std::int64_t{3600})},
        {"TotalTimePlayed", Value("36.5"), "totalTimePlayed", Value(36.5)},
        {"TotalTimePlayed", Value("an hour"), "totalTimePlayed", Value()},
        {"LastPlayed", Value("2024-01-01"), "lastPlayed", Value(Date{1704067200.0})},
        {"LastPlayed", Value("2024-01-01T12:00:00Z"), "lastPlayed", Value(Date{1704110400.0})},
        {"LastPlayed", Value("2100-01-01"), "lastPlayed", Value(Date{latestDate})},
        {"LastPlayed", Value(Date{4102444800.5}), "lastPlayed", Value(Date{latestDate})},
        {"LastPlayed", Value("yesterday"), "lastPlayed", Value()},
        {"MultipleBinaryArray",
         Value(Array{Value(Dictionary{{"path", Value("A\xe9.app")}, {"n", Value(5)}})}),
         "multipleBinaryArray",
         Value(Array{Value(Dictionary{{"path", Value("A\uFFFD.app")}, {"n", Value("5")}})})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.serverKey) + " = " + c.sent.stringValue());
        auto game = VDGame::createWithXMLRPCDictionary({{c.serverKey, c.sent}, {"ProductID", Value("1")}});
        // Checked before and after the archive: the conversion has to happen when the value is
        // set, so that reading back changes nothing more.
        EXPECT_EQ(game->valueForKey(c.key), c.kept);
        auto bytes = game->encode();
        ASSERT_TRUE(bytes) << bytes.error().message;
        auto read = VDGame::decode(*bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ((*read)->valueForKey(c.key), c.kept);
        // A record that was read must be fit to be saved again.
        EXPECT_TRUE((*read)->encode());
    }
}

TEST(GameArchive, VersionTwoArchivesAreCrossCheckedByTheOlderReader)
{
    GameEnvironment env;
    const Platform::Dictionary clean{{"GUID", Value("V2-CLEAN")},
                                     {"title", Value("Clean")},
                                     {"productID", Value("76")},
                                     {"ObjectVersion", Value(2)}};
    // Both readers agree on this archive, so nothing is reported.
    ASSERT_TRUE(VDGame::gameWithDecryptedData(archiveWith(clean)));
    EXPECT_TRUE(env.reports.empty());

    // A title stored as a number: the checked reader leaves it empty, the older one keeps it.
    Platform::Dictionary odd = clean;
    odd["title"] = Value(5);
    // The new product number shows up in the report and ties it to this archive.
    odd["productID"] = Value("77");
    auto game = VDGame::gameWithDecryptedData(archiveWith(odd));
    ASSERT_TRUE(game);
    EXPECT_EQ((*game)->title(), "");
    ASSERT_EQ(env.reports.size(), 1u);
    EXPECT_EQ(env.reports[0][0], "Unknown");
    EXPECT_EQ(env.reports[0][1], "77");
    // The checked record is the one asked, so "(?s)" says that its title is empty while the older
    // reader's is set.
    EXPECT_EQ(env.reports[0][2], "title(?s)");

    // Version 3 is written by this reader's own format: no second reading.
    odd["ObjectVersion"] = Value(3);
    ASSERT_TRUE(VDGame::gameWithDecryptedData(archiveWith(odd)));
    EXPECT_EQ(env.reports.size(), 1u);
}

TEST(GameArchive, WrongTypeOfOneKeyLeavesItEmptyAndReadsTheRest)
{
    GameEnvironment env;
    // Unlike values from the server, archived values are not converted: a text in place of a date
    // or a boolean leaves the default. One nested fraction is enough to empty the whole array, and
    // the title is still read.
    auto game = VDGame::decode(archiveWith({{"ObjectVersion", Value(3)},
                                            {"GUID", Value("G")},
                                            {"title", Value("Kept")},
                                            {"lastPlayed", Value("yesterday")},
                                            {"isPreOrder", Value("yes")},
                                            {"multipleBinaryArray", Value(Platform::Array{Value(1.5)})},
                                            {"categoryTags", Value("all")}}));
    ASSERT_TRUE(game);
    EXPECT_EQ((*game)->title(), "Kept");
    EXPECT_FALSE((*game)->lastPlayed());
    EXPECT_FALSE((*game)->isPreOrder());
    EXPECT_TRUE((*game)->multipleBinaryArray().isNull()); // a nested value of a type not accepted
    EXPECT_TRUE((*game)->categoryTags().empty());
}

TEST(GameArchive, MissingGuidAndTagsGiveEmptyValues)
{
    GameEnvironment env;
    // The reader does not make up a GUID. With an empty one, archivePathForGUID gives no path, so
    // the record has no file.
    auto game = VDGame::decode(archiveWith({{"ObjectVersion", Value(3)}, {"title", Value("T")}}));
    ASSERT_TRUE(game);
    EXPECT_EQ((*game)->GUID(), "");
    EXPECT_TRUE((*game)->categoryTags().empty());
    EXPECT_TRUE((*game)->status().empty());
}

TEST(GameArchive, ReaderTellsUnreadableFilesFromInvalidOnes)
{
    GameEnvironment env;
    // Without a user, the report at the end has to fill in "Unknown".
    env.user = std::nullopt;
    const auto key = std::string(ContainerPassphrases::gameArchiveDefault);
    // Valid contents leave the extension or the passphrase as the one thing wrong in the cases
    // that use them.
    const auto goodPayload = *makeFullRecord()->encode();
    const std::string garbage = "not a keyed archive at all";

    struct Case {
        const char *name;
        std::function<fs::path()> make;
        std::int64_t code;
    };
    const Case cases[] = {
        {"folder in the way", [&] { fs::create_directory(env.products / "dir.ovlgame"); return env.products / "dir.ovlgame"; },
         VDGameArchiveError::Unreadable},
        {"missing", [&] { return env.products / "gone.ovlgame"; }, VDGameArchiveError::Unreadable},
        {"upper-case extension",
         [&] {
             // The extension is compared with regard to case, so this file is refused although its
             // contents are good.
             const auto p = env.products / "A.OVLGAME";
             Platform::AtomicFile::writeFile(p, *Encryption::encryptDataWithKey(goodPayload, key));
             return p;
         },
         VDGameArchiveError::NotAnArchiveFile},
        {"short", [&] { const auto p = env.products / "short.ovlgame"; Platform::AtomicFile::writeFile(p, std::string_view("abc")); return p; },
         VDGameArchiveError::BadContainer},
        {"other passphrase",
         [&] {
             const auto p = env.products / "key.ovlgame";
             // A wrong passphrase gives the same error as a file too short to be a container.
             Platform::AtomicFile::writeFile(p, *Encryption::encryptDataWithKey(goodPayload, "another passphrase"));
             return p;
         },
         VDGameArchiveError::BadContainer},
        {"undecodable payload",
         [&] {
             const auto p = env.products / "junk.ovlgame";
             // The right passphrase opens the container, so the failure comes from the decoding
             // step after it.
             Platform::AtomicFile::writeFile(p, *Encryption::encryptDataWithKey(Encryption::bytesOf(garbage), key));
             return p;
         },
         VDGameArchiveError::Undecodable},
    };
    for (const auto &c : cases) {
        auto result = VDGame::gameWithEncryptedArchive(c.make());
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().code, c.code) << c.name;
        EXPECT_EQ(VDGameArchiveError::isUnreadable(result.error()), c.code == VDGameArchiveError::Unreadable) << c.name;
    }
    // Only the undecodable payload is reported, with "Unknown" for the absent user.
    ASSERT_EQ(env.reports.size(), 1u);
    EXPECT_EQ(env.reports[0][0], "Unknown");
    EXPECT_EQ(env.reports[0][1], "Unknown");
    // rfind with position 0 looks at the start alone, so this tests for a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(env.reports[0][2].rfind("NSKeyedUnarchiver error! code = ", 0), 0u);
}

TEST(GameArchive, OnlyMainThreadChangesOfARecordInTheListSaveIt)
{
    GameEnvironment env;
    auto game = VDGame::create();
    // Tagged before it joins the list, so this change cannot start a save.
    game->addTag("all");
    game->setInContentArray(true);
    const fs::path path = VDGame::archivePathForGUID(game->GUID());

    // The join makes the new title visible to the main thread before it goes on. The title is kept
    // in the record although the change saves nothing.
    std::thread([&] { game->setTitle("From a worker"); }).join();
    env.waitForArchives();
    EXPECT_FALSE(fs::exists(path));

    // A save writes the whole record, so this change also brings the worker's title into the file.
    game->setCategoryName("Arcade");
    env.waitForArchives();
    auto read = VDGame::gameWithEncryptedArchive(path);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)->title(), "From a worker");
    EXPECT_EQ((*read)->categoryName(), "Arcade");

    // Out of the list: changes no longer save; removeArchive deletes the file.
    game->setInContentArray(false);
    game->removeArchive();
    env.waitForArchives();
    EXPECT_FALSE(fs::exists(path));
}

TEST(GameArchive, EquivalenceNamesEachDifference)
{
    GameEnvironment env;
    auto a = VDGame::create();
    auto b = VDGame::create();
    // One property is set in the first record alone, one in the second alone, and one in both with
    // different values, to get the three kinds of entry.
    a->setTitle("A");
    b->setBundleID("com.b");
    a->setVersionInt("1");
    b->setVersionInt("2");
    std::vector<std::string> failures;
    EXPECT_FALSE(a->isEquivalent(*b, failures));
    // "(?g)" means that only the record asked has a value, "(?s)" that only the other one has. The
    // entries do not follow the order of the setters above: bundleID was set before versionInt but
    // comes after it.
    EXPECT_EQ(failures, (std::vector<std::string>{"title(?g)", "versionInt(!=) NSString 1 NSString 2",
                                                  "bundleID(?s)"}));
}

} // namespace
