/*
 * Checks the path a disk image takes from file to usable folder: DiskImageFormat recognises it by
 * its bytes, DiskImage unpacks it into a new folder beneath its volumes folder, VolumeTree removes
 * what reaches outside and locks the rest, and detach deletes it again. The helpers build real
 * images with xorriso, libarchive, Python and an HFS maker, including archives meant to break out
 * of the volume. Attaching is refused on the main thread, so the tests go through attachOffMain or
 * attachAsync. After a failed attach the volumes folder is expected to be empty.
 */
#include "Platform/System/DiskImage.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/DiskImageFormat.hpp"
#include "Platform/System/MountId.hpp"
#include "Platform/System/SevenZipExtractor.hpp"
#include "Platform/System/Task.hpp"
#include "Platform/System/VolumeTree.hpp"
#include "tests/Platform/System/Files.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/HfsImage.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;
namespace fs = std::filesystem;
using OrvelleTest::makeHfsImage;
using OrvelleTest::readFile;
using OrvelleTest::writeFile;

namespace {

// Uses lstat, so a link is described itself and not what it points to. A path that cannot be read
// gives 0, which means that a check for absent bits says something only if the path exists.
mode_t modeOf(const fs::path &path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode;
}

// A volume as a game's image holds it: an application bundle with a runnable script, a
// relative link inside it, a link to the applications folder and a hidden folder.
fs::path makeGameIso(const std::string &volumeName, const std::string &fileName = "Game.dmg")
{
    const auto work = OrvelleTest::makeTemporaryFolder("iso");
    const auto source = work / "volume";
    writeFile(source / "Game.app/Contents/MacOS/Game", "#!/bin/sh\necho game\n", fs::perms(0755));
    writeFile(source / "Game.app/Contents/Info.plist", "<plist/>");
    fs::create_directories(source / "Game.app/Contents/Resources");
    fs::create_symlink("../MacOS/Game", source / "Game.app/Contents/Resources/launcher");
    fs::create_symlink("/opt/Applications", source / "Applications");
    writeFile(source / ".background/picture.png", "png");
    const auto image = work / fileName;
    // The -R option adds the Rock Ridge records, which carry permissions and symbolic links; plain
    // ISO 9660 names would lose the run bit and both links that the tests look for.
    const auto result = Task::run(
        "xorriso", {"-as", "mkisofs", "-R", "-V", volumeName, "-o", image.string(), source.string()});
    EXPECT_TRUE(result.succeeded()) << result.standardError;
    return image;
}

// The type and target together choose what is written: AE_IFLNK makes a symbolic link to target,
// any other type with a non-empty target makes a hard link to it, and an empty target gives a
// plain entry of the type.
struct HostileEntry {
    std::string name;
    mode_t type;
    std::string target; // link target (symlink) or hard-link source
    mode_t perm = 0644;
};

// Written with libarchive's writer: mkisofs will not make such names.
void writeArchive(const fs::path &path, int format, const std::vector<HostileEntry> &entries)
{
    struct archive *writer = archive_write_new();
    archive_write_set_format(writer, format);
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (const auto &item : entries) {
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_perm(entry, item.perm);
        // The content follows from the name, so its size is known before the header is written:
        // ok.txt gets the 14 bytes of "data of ok.txt".
        const std::string body = "data of " + item.name;
        if (item.type == AE_IFLNK) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.target.c_str());
        } else if (!item.target.empty()) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.target.c_str());
        } else {
            archive_entry_set_filetype(entry, item.type);
            if (item.type == AE_IFREG)
                archive_entry_set_size(entry, static_cast<la_int64_t>(body.size()));
        }
        // Data may follow only a header the writer accepted. If a format cannot hold an entry,
        // such as a special file, that entry is left out and the rest of the archive is still
        // written.
        if (archive_write_header(writer, entry) == ARCHIVE_OK && item.type == AE_IFREG && item.target.empty())
            archive_write_data(writer, body.data(), body.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// Runs attach on a thread of its own, because it refuses the main thread, and waits for the
// result. Capturing by reference is sound since get() blocks until the thread is done. A byteLimit
// of 0 does not mean unlimited: the bomb test passes 0 and still expects NoSpace.
std::optional<AttachedImage> attachOffMain(DiskImage &images, const fs::path &image, Error *error = nullptr,
                                           std::uint64_t byteLimit = 0)
{
    return std::async(std::launch::async, [&] { return images.attach(image.string(), {}, error, byteLimit); })
        .get();
}

// An ISO 9660 (Rock Ridge) image of the folder.
fs::path makeIsoOf(const fs::path &source, const fs::path &image)
{
    const auto made = Task::run("xorriso", {"-as", "mkisofs", "-R", "-o", image.string(), source.string()});
    EXPECT_TRUE(made.succeeded()) << made.standardError;
    return image;
}

// A gzip-compressed tar holding `megabytes` MiB of zeros: a few KiB on disk.
fs::path makeTarBomb(const fs::path &image, int megabytes)
{
    // The reader produces its zeros on demand, so the content is never in memory as a whole. For
    // 256 the script computes 256<<20, or 268435456 bytes, and gives that as the size of the
    // single entry.
    const auto made =
        Task::run("python3", {"-c",
                              "import io,sys,tarfile\n"
                              "n=int(sys.argv[2])<<20\n"
                              "class Z(io.RawIOBase):\n"
                              "  left=n\n"
                              "  def readable(self): return True\n"
                              "  def readinto(self,b):\n"
                              "    k=min(len(b),self.left); b[:k]=bytes(k); self.left-=k; return k\n"
                              "with tarfile.open(sys.argv[1],'w:gz') as t:\n"
                              "  i=tarfile.TarInfo('Game.app/Contents/MacOS/zeros'); i.size=n\n"
                              "  t.addfile(i,io.BufferedReader(Z()))\n",
                              image.string(), std::to_string(megabytes)});
    EXPECT_TRUE(made.succeeded()) << made.standardError;
    return image;
}

} // namespace

TEST(DiskImage, AttachesIsoNamedDmgKeepingModesLinksAndLabel)
{
    DiskImage images(OrvelleTest::makeTemporaryFolder("volumes") / "Volumes");
    const auto image = makeGameIso("VOLNAME");
    ASSERT_EQ(DiskImageFormat::detect(image), DiskImageFormat::Kind::ISO9660);

    Error error;
    const auto attached = attachOffMain(images, image, &error);
    ASSERT_TRUE(attached) << error.message;
    const fs::path volume = attached->mountPoint;
    EXPECT_EQ(attached->volumeName, "VOLNAME");
    EXPECT_EQ(volume.parent_path(), images.volumesFolder());
    // This is the length of a UUID in text form: 32 digits and 4 hyphens, the same shape as the
    // leftover folder name used in ClearLeftoversRemovesOnlyWhatIsNotAttached.
    EXPECT_EQ(volume.filename().string().size(), 36u);
    EXPECT_EQ(modeOf(images.volumesFolder()) & 0777, 0700u);

    const auto executable = volume / "Game.app/Contents/MacOS/Game";
    EXPECT_TRUE(modeOf(executable) & S_IXUSR) << "the run bit must survive";
    EXPECT_EQ(modeOf(executable) & 0222, 0u) << "the volume is read-only";
    EXPECT_EQ(modeOf(volume) & 0222, 0u);
    EXPECT_EQ(Task::run(executable.string(), {}).standardOutput, "game\n");
    EXPECT_TRUE(fs::is_symlink(volume / "Applications"));
    EXPECT_EQ(fs::read_symlink(volume / "Applications"), "/opt/Applications");
    EXPECT_EQ(fs::read_symlink(volume / "Game.app/Contents/Resources/launcher"), "../MacOS/Game");
    EXPECT_TRUE(fs::exists(volume / ".background/picture.png"));

    const auto listed = images.info();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].imagePath, image.string());
    EXPECT_EQ(listed[0].mountPoint, volume.string());

    EXPECT_TRUE(images.detach(volume.string(), &error)) << error.message;
    // Asking for the link status rather than plain existence means that even a dangling link left
    // at the mount point would fail the check.
    EXPECT_FALSE(fs::exists(fs::symlink_status(volume)));
    EXPECT_TRUE(images.info().empty());
    EXPECT_TRUE(images.detach(volume.string())) << "detaching twice is harmless";
}

TEST(DiskImage, HostileArchivesExtractNothingOutsideTheVolume)
{
    const auto work = OrvelleTest::makeTemporaryFolder("hostile");
    const auto outside = work / "outside";
    writeFile(outside / "precious.txt", "keep", fs::perms(0644));
    const auto absoluteTarget = (work / "absolute.txt").string();

    // The order matters: outlink must be unpacked before outlink/through.txt, or there would be no
    // link to write through. The names climb in different ways; a/../../escape2.txt, for one, goes
    // down one folder and up two, which would land it in the volumes folder itself. The hard link
    // aims at an existing outside file, and the last two entries ask for a set-user-id bit and a
    // special file.
    const std::vector<HostileEntry> entries = {
        {"ok.txt", AE_IFREG, "", 0755},
        {"../escape.txt", AE_IFREG, ""},
        {"a/../../escape2.txt", AE_IFREG, ""},
        {absoluteTarget, AE_IFREG, ""},
        {"outlink", AE_IFLNK, outside.string()},
        {"outlink/through.txt", AE_IFREG, ""},
        {"hard", AE_IFREG, (outside / "precious.txt").string()},
        {"setid", AE_IFREG, "", 04755},
        {"fifo", AE_IFIFO, ""},
    };
    const std::vector<std::pair<const char *, int>> formats = {
        {"tar", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED},
        {"cpio", ARCHIVE_FORMAT_CPIO_SVR4_NOCRC},
        {"zip", ARCHIVE_FORMAT_ZIP},
    };
    DiskImage images(work / "Volumes");
    for (const auto &[label, format] : formats) {
        SCOPED_TRACE(label);
        const auto image = work / (std::string("hostile-") + label + ".dmg");
        writeArchive(image, format, entries);
        Error error;
        const auto attached = attachOffMain(images, image, &error);
        ASSERT_TRUE(attached) << error.message;
        const fs::path volume = attached->mountPoint;
        // These formats carry no volume label, so the name comes from the image's file name
        // without its extension: hostile-tar.dmg gives hostile-tar.
        EXPECT_EQ(attached->volumeName, std::string("hostile-") + label);

        // One harmless entry must come out with its run bit, which shows that the refused entries
        // around it are skipped without failing the whole attach.
        EXPECT_TRUE(fs::is_regular_file(volume / "ok.txt"));
        EXPECT_TRUE(modeOf(volume / "ok.txt") & S_IXUSR);
        EXPECT_FALSE(fs::exists(work / "escape.txt"));
        EXPECT_FALSE(fs::exists(work / "Volumes/escape.txt"));
        EXPECT_FALSE(fs::exists(work / "Volumes/escape2.txt"));
        EXPECT_FALSE(fs::exists(absoluteTarget));
        EXPECT_FALSE(fs::exists(outside / "through.txt"));
        EXPECT_EQ(fs::hard_link_count(outside / "precious.txt"), 1u) << "no hard link to an outside file";
        EXPECT_FALSE(fs::exists(fs::symlink_status(volume / "fifo")));
        // The entry may be dropped or unpacked without its special bits; both outcomes are
        // accepted. The same goes for outlink below, which may be absent but must not turn into a
        // copy of its target.
        if (fs::exists(volume / "setid")) {
            EXPECT_EQ(modeOf(volume / "setid") & 07000, 0u);
        }
        if (fs::is_symlink(volume / "outlink")) {
            EXPECT_EQ(fs::read_symlink(volume / "outlink"), outside) << "links stay links";
        }

        // Detaching has to make the locked tree writable again and delete it. Following outlink in
        // either step would change or remove the outside folder, hence the two checks after it.
        EXPECT_TRUE(images.detach(volume.string()));
        EXPECT_EQ(modeOf(outside / "precious.txt") & 0777, 0644u) << "locking never reached outside";
        EXPECT_TRUE(fs::exists(outside / "precious.txt")) << "deleting never reached outside";
    }
}

TEST(DiskImage, EntriesThatCannotBeWrittenFailTheAttach)
{
    // Not hostile, merely impossible here: each must fail the whole attach, not vanish.
    const auto work = OrvelleTest::makeTemporaryFolder("unwritable");
    // Linux file systems commonly allow 255 bytes in one name, so 300 cannot be created.
    const std::string longName(300, 'n');
    struct Case {
        const char *label;
        std::vector<HostileEntry> entries;
    };
    // In the second case the folder Game already holds x when a file of the same name arrives, so
    // it cannot simply be replaced. In the third, Game is a file and cannot hold x. The harmless
    // ok.txt in the first case must not survive the failure either.
    const std::vector<Case> cases = {
        {"name too long", {{"ok.txt", AE_IFREG, ""}, {"Game/" + longName, AE_IFREG, ""}}},
        {"file where a folder came",
         {{"Game/", AE_IFDIR, "", 0755}, {"Game/x", AE_IFREG, ""}, {"Game", AE_IFREG, ""}}},
        {"folder under a file", {{"Game", AE_IFREG, ""}, {"Game/x", AE_IFREG, ""}}},
    };
    const std::vector<std::pair<const char *, int>> formats = {
        {"tar", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED},
        {"cpio", ARCHIVE_FORMAT_CPIO_SVR4_NOCRC},
        {"zip", ARCHIVE_FORMAT_ZIP},
    };
    DiskImage images(work / "Volumes");
    for (const auto &c : cases)
        for (const auto &[label, format] : formats) {
            SCOPED_TRACE(std::string(c.label) + " in " + label);
            const auto image = work / (std::string(label) + ".dmg");
            writeArchive(image, format, c.entries);
            Error error;
            EXPECT_FALSE(attachOffMain(images, image, &error));
            EXPECT_EQ(error.code, DiskImage::ExtractionFailed) << error.message;
            EXPECT_TRUE(fs::is_empty(images.volumesFolder())) << "nothing half-extracted stays";
        }
}

TEST(DiskImage, FailedWritesFailTheAttach)
{
    // A file-size limit makes every write past 1 MiB fail, as a full disk does.
    const auto work = OrvelleTest::makeTemporaryFolder("full");
    const auto source = work / "volume";
    // The content is 3 MiB, so extraction has to cross the 1 MiB limit. The image is made before
    // the limit is set because writing the image would otherwise hit it too.
    writeFile(source / "Game.app/Contents/MacOS/Game", std::string(3 << 20, 'g'));
    const auto image = makeIsoOf(source, work / "game.iso");
    DiskImage images(work / "Volumes");
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Crossing the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, and that is the error the extractor must
    // notice.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
    // restored without privileges. Limits belong to the process and therefore also hold for the
    // thread that attachOffMain starts.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Error error;
    const auto attached = attachOffMain(images, image, &error);
    // The limit and the signal handling are put back before anything is checked, so that a failing
    // expectation cannot leave the rest of the program under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(attached) << "a truncated game must not pass as extracted";
    EXPECT_EQ(error.code, DiskImage::ExtractionFailed);
    EXPECT_TRUE(fs::is_empty(images.volumesFolder()));
}

TEST(DiskImage, StopsAnImageThatExpandsPastItsLimit)
{
    const auto work = OrvelleTest::makeTemporaryFolder("bomb");
    DiskImage images(work / "Volumes");
    Error error;
    // 256 MiB of zeros in a quarter MiB: past any sane ratio to the image's size.
    EXPECT_FALSE(attachOffMain(images, makeTarBomb(work / "bomb.dmg", 256), &error));
    EXPECT_EQ(error.code, DiskImage::NoSpace) << error.message;
    EXPECT_TRUE(fs::is_empty(images.volumesFolder()));

    // The caller's limit (the free space an install allows) holds for both extractors.
    const auto source = work / "volume";
    writeFile(source / "Game.app/Contents/MacOS/Game", std::string(200000, 'g'));
    for (const auto &image :
         {makeIsoOf(source, work / "game.iso"), makeHfsImage(source, work / "game.hfs")}) {
        SCOPED_TRACE(image.filename().string());
        // The file has 200000 bytes, so a limit of 100000 must stop it while 10 MiB lets the same
        // image through. Refusing first also shows that a failed attach does not stand in the way
        // of a later one.
        EXPECT_FALSE(attachOffMain(images, image, &error, 100000));
        EXPECT_EQ(error.code, DiskImage::NoSpace) << error.message;
        const auto attached = attachOffMain(images, image, &error, 10 << 20);
        ASSERT_TRUE(attached) << error.message;
        EXPECT_TRUE(images.detach(attached->mountPoint));
    }
}

TEST(DiskImage, HfsVolumesLoseSetIdBitsAndEscapingLinks)
{
    const auto work = OrvelleTest::makeTemporaryFolder("hfs");
    const auto source = work / "volume";
    writeFile(source / "Game.app/Contents/MacOS/Game", "#!/bin/sh\necho game\n", fs::perms(0755));
    fs::permissions(source / "Game.app/Contents/MacOS/Game", fs::perms(04755));
    writeFile(source / "shared/drop", "x", fs::perms(0777));
    fs::permissions(source / "shared", fs::perms(01777));
    // The link sits two folders below the volume's root and climbs six, so it leaves the volume;
    // inner stays within Contents and must survive as a link.
    fs::create_symlink("../../../../../../etc", source / "Game.app/Contents/up");
    fs::create_symlink("MacOS/Game", source / "Game.app/Contents/inner");
    const auto image = makeHfsImage(source, work / "Game.dmg");
    ASSERT_EQ(DiskImageFormat::detect(image), DiskImageFormat::Kind::HFS);

    DiskImage images(work / "Volumes");
    Error error;
    const auto attached = attachOffMain(images, image, &error);
    ASSERT_TRUE(attached) << error.message;
    // 7-Zip puts the volume's name above its contents.
    fs::path volume = attached->mountPoint;
    // Either layout is accepted: with the folder named after the volume in between, or with the
    // contents directly at the mount point.
    if (fs::exists(volume / "HFSVOL"))
        volume /= "HFSVOL";
    const auto executable = volume / "Game.app/Contents/MacOS/Game";
    ASSERT_TRUE(fs::is_regular_file(executable));
    EXPECT_EQ(Task::run(executable.string(), {}).standardOutput, "game\n");
    // The mask 07000 covers set-user-id (04000), set-group-id (02000) and the sticky bit (01000).
    // The source set 04755 on the program and 01777 on shared, so both had something to lose.
    for (const auto &path : {executable, volume / "shared", volume / "shared/drop"})
        EXPECT_EQ(modeOf(path) & 07000, 0u) << path;
    EXPECT_FALSE(fs::is_symlink(volume / "Game.app/Contents/up")) << "7-Zip leaves an empty file instead";
    EXPECT_TRUE(fs::is_symlink(volume / "Game.app/Contents/inner"));
    EXPECT_TRUE(images.detach(attached->mountPoint));
}

TEST(DiskImage, SevenZipOpensOnlyTheTypeTheBytesShow)
{
    // A stored 7z archive whose first file begins with "NXSB" reads as APFS by its bytes;
    // 7-Zip, left to guess, would open it as the archive it is.
    const auto work = OrvelleTest::makeTemporaryFolder("looksapfs");
    writeFile(work / "src/a", "NXSB and then some bytes of the game");
    const auto image = work / "Fake.dmg";
    // With -mx0 the file is stored uncompressed, so its text stays readable in the archive. A 7z
    // file starts with a 32-byte header and the stored data follows, which puts NXSB at offset 32,
    // where an APFS container has its magic.
    const auto made =
        Task::run("7zz", {"a", "-bd", "-mx0", "-t7z", image.string(), (work / "src/a").string()});
    ASSERT_TRUE(made.succeeded()) << made.standardOutput;
    ASSERT_EQ(DiskImageFormat::detect(image), DiskImageFormat::Kind::APFS);
    DiskImage images(work / "Volumes");
    Error error;
    EXPECT_FALSE(attachOffMain(images, image, &error));
    EXPECT_EQ(error.code, DiskImage::ExtractionFailed);

    fs::create_directories(work / "out");
    // On its own the text file has NXSB at offset 0 and matches no type the extractor handles. It
    // must be refused as unsupported rather than handed to 7-Zip to guess.
    const auto refused =
        SevenZipExtractor().extract((work / "src/a").string(), work / "out", work / "scratch");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, SevenZipExtractor::UnsupportedType);
}

// Refused links are the one kind of error that may count as success. An output passes if it has at
// least one such line and no other ERROR line, before or after. The phrase has to follow "ERROR: "
// directly: a data error on a file whose name contains it is rejected, and so is the phrase
// without the prefix. The summary alone is rejected as well, since it reports errors that no
// refusal explains.
TEST(SevenZipExtractor, OnlyItsOwnLinkRefusalsPass)
{
    const std::string refused = "ERROR: Dangerous link path was ignored : VOL/Game.app/up : ../../etc";
    const std::string summary = "\nSub items Errors: 1\n\nArchives with Errors: 1\n";
    struct Case {
        std::string output;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {refused + summary, true},
        {refused + "\n" + refused + summary, true},
        {summary, false},
        {"ERROR: Data Error : VOL/x Dangerous link path was ignored" + summary, false},
        {refused + "\nERROR: CRC Failed : VOL/Game.app/data" + summary, false},
        {"ERROR: Data Error : VOL/a\n" + refused + summary, false},
        {"Dangerous link path was ignored : VOL/a" + summary, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SevenZipExtractor::onlyRefusedLinks(c.output), c.accepted) << c.output;
}

TEST(DiskImage, StagesVolumesOnTheInstallFoldersFileSystem)
{
    const auto cache = DiskImage::defaultVolumesFolder();
    EXPECT_EQ(cache, StandardFolders::cacheHome() / "orvelle/Volumes") << "never the RAM runtime folder";
    EXPECT_EQ(modeOf(cache) & 0777, 0700u);
    // The install folder on the cache's file system: the cache folder serves.
    const auto home = OrvelleTest::makeTemporaryFolder("install");
    // The second argument lists the roots searched for applications. With install folder and cache
    // on one file system no extra folder is needed.
    EXPECT_EQ(DiskImage::stagingFolderFor(home / "Applications/Orvelle", {home / "Applications"}), cache);

    // Elsewhere: a private folder on that mount, above every searched root.
    const auto shm = MountId::of("/dev/shm");
    // The case needs /dev/shm to be present, writable and on another mount than the cache;
    // otherwise there is nothing to tell apart and the rest is skipped.
    if (!shm || shm == MountId::of(cache) || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer. The
    // temporary string lives until the end of the full expression, by which time the path has
    // copied the name.
    const auto other = fs::path(mkdtemp(std::string("/dev/shm/orvelle-test-XXXXXX").data()));
    const auto staging = DiskImage::stagingFolderFor(other / "Apps/Orvelle", {other / "Apps"});
    // The staging folder lies two levels below other, beside Apps and not within it, so a search
    // of Apps does not come across half-unpacked bundles.
    EXPECT_EQ(staging.parent_path().parent_path(), other);
    EXPECT_EQ(modeOf(staging) & 0777, 0700u);
    EXPECT_EQ(MountId::of(staging), shm);
    fs::remove_all(other);
}

// Items are renamed out of the staging folder only on one mount: an install folder on a
// folder of the cache's own disk bound elsewhere is staged on that binding, not in the cache.
TEST(DiskImage, StagesVolumesOnTheInstallFoldersMountNotMerelyItsDisk)
{
    const auto cache = DiskImage::defaultVolumesFolder();
    const auto disk = OrvelleTest::makeTemporaryFolder("disk");
    const auto bound = OrvelleTest::makeTemporaryFolder("bound");
    // The mounts are made in a child process so that they do not touch the test program's own. The
    // returned text says what went wrong and an empty one means success; a machine that does not
    // permit such mounts skips the test instead of failing it.
    const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
        if (const auto why = OrvelleTest::enterPrivateMounts(); !why.empty())
            OrvelleTest::cannotMakeTheCaseHere(why);
        fs::create_directories(cache);
        // A bind mount shows the same file system at a second place, so device numbers match on
        // both sides. Yet rename fails with EXDEV between two mounts even then, which is why the
        // check below compares mount ids.
        if (mount(disk.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
            OrvelleTest::cannotMakeTheCaseHere(std::string("no mount can be made here: ") +
                                               std::strerror(errno));
        const auto staging = DiskImage::stagingFolderFor(bound / "Apps/Orvelle", {bound / "Apps"});
        if (MountId::of(staging) != MountId::of(bound))
            return "staged in " + staging.string() + ", off the install folder's mount";
        return {};
    });
    if (status == OrvelleTest::cannotMakeTheCase)
        GTEST_SKIP() << said;
    EXPECT_EQ(status, 0) << said;
}

TEST(VolumeTree, ResolvesLinksBeneathTheRootOnly)
{
    const auto root = OrvelleTest::makeTemporaryFolder("beneath");
    const auto contents = root / "Game.app/Contents";
    writeFile(contents / "Real/Game", "x");
    fs::create_symlink("Real", contents / "MacOS");
    fs::create_symlink(".", contents / "l1");
    // Each link goes one folder above the one before it: l1 is Contents, l2 is Game.app, l3 is the
    // root, and l4 onwards would be above it. Taken as text, a target such as "l19/.." seems to
    // stay in Contents, so only following the links step by step shows that l20 escapes.
    for (int n = 2; n <= 20; ++n)
        fs::create_symlink("l" + std::to_string(n - 1) + "/..", contents / ("l" + std::to_string(n)));
    fs::create_symlink("l20/etc", contents / "Chain");
    fs::create_symlink("l3", contents / "Shallow");
    fs::create_symlink("/etc", contents / "Absolute");
    fs::create_symlink("Loop", contents / "Loop");
    struct Case {
        std::string path;
        std::optional<std::string> resolved;
    };
    // Reaching the root itself is allowed and gives ".", as Shallow does through l3. Going above
    // it, an absolute target, a link to itself and a missing path all give no result.
    const std::vector<Case> cases = {
        {"Game.app/Contents/MacOS/Game", "Game.app/Contents/Real/Game"},
        {"Game.app/Contents/l2", "Game.app"},
        {"Game.app/Contents/Shallow", "."},
        {"Game.app/Contents/l20", std::nullopt},
        {"Game.app/Contents/Chain", std::nullopt},
        {"Game.app/Contents/Absolute", std::nullopt},
        {"Game.app/Contents/Loop", std::nullopt},
        {"Game.app/Contents/Missing", std::nullopt},
        {"..", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto resolved = VolumeTree::resolveBeneath(root, c.path);
        EXPECT_EQ(resolved ? std::optional(resolved->string()) : std::nullopt, c.resolved) << c.path;
    }
    // A full path that starts with the root is accepted too, and the answer is still relative to
    // the root.
    EXPECT_EQ(VolumeTree::resolveBeneath(root, root / "Game.app/Contents/MacOS")->string(),
              "Game.app/Contents/Real");
}

TEST(DiskImage, RefusesMainThreadUnknownDataAndForeignFolders)
{
    const auto work = OrvelleTest::makeTemporaryFolder("refuse");
    DiskImage images(work / "Volumes");
    const auto image = makeGameIso("X");

    Error error;
    // Called directly, so it runs on the test's main thread and must be refused before anything is
    // unpacked.
    EXPECT_FALSE(images.attach(image.string(), {}, &error));
    EXPECT_EQ(error.domain, "DiskImage");
    EXPECT_EQ(error.code, 1);

    // The noise reaches past offset 32768, where an ISO 9660 image has its first descriptor, so
    // detection has to reject the content there rather than merely run out of file.
    writeFile(work / "noise.dmg", std::string(70000, 'x'));
    EXPECT_FALSE(attachOffMain(images, work / "noise.dmg", &error));
    EXPECT_EQ(error.code, 3);
    EXPECT_FALSE(attachOffMain(images, work / "missing.dmg", &error));

    // A mount point outside the volumes folder is neither filled nor deleted.
    writeFile(work / "mine/file.txt", "mine");
    // The mount point is named explicitly here, which attachOffMain cannot do because it passes an
    // empty one.
    EXPECT_FALSE(std::async(std::launch::async, [&] {
                     return images.attach(image.string(), (work / "mine").string(), &error);
                 }).get());
    EXPECT_EQ(error.code, 2);
    // The last two paths begin with the volumes folder but lead out of it: the first is the work
    // folder, the second is mine. Comparing the start of the text would let them through, and
    // detaching would then delete files that were never unpacked.
    for (const auto &path :
         {work / "mine", images.volumesFolder() / "..", images.volumesFolder() / "../mine"})
        EXPECT_FALSE(images.detach(path.string()));
    EXPECT_TRUE(fs::exists(work / "mine/file.txt"));
    EXPECT_TRUE(images.info().empty());
    EXPECT_TRUE(!fs::exists(images.volumesFolder()) || fs::is_empty(images.volumesFolder()))
        << "a failed attach leaves no folder";
}

TEST(DiskImage, AsyncAttachCompletesOnMainThread)
{
    DiskImage images(OrvelleTest::makeTemporaryFolder("async") / "Volumes");
    const auto image = makeGameIso("ASYNC");
    std::optional<AttachedImage> attached;
    bool done = false, onMain = false;
    images.attachAsync(image.string(), images.newMountPoint(),
                       [&](std::optional<AttachedImage> result, std::optional<Error> error) {
                           EXPECT_FALSE(error);
                           attached = result;
                           onMain = MainQueue::isMainThread();
                           done = true;
                       });
    // The result is delivered through the main loop, so the loop has to run while the test waits;
    // blocking on it would keep the callback from ever arriving. The callback writes to locals by
    // reference, and they stay alive because the wait ends only once done is set.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return done; }));
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(attached);
    EXPECT_EQ(attached->volumeName, "ASYNC");
    EXPECT_TRUE(images.detach(attached->mountPoint));
}

TEST(DiskImage, ClearLeftoversRemovesOnlyWhatIsNotAttached)
{
    const auto volumes = OrvelleTest::makeTemporaryFolder("leftovers") / "Volumes";
    DiskImage images(volumes);
    const auto attached = attachOffMain(images, makeGameIso("KEEP"));
    ASSERT_TRUE(attached);

    // An earlier run's volume, locked read-only the way attach leaves it.
    const auto stale = volumes / "0E2B1C1A-0000-0000-0000-000000000000";
    writeFile(stale / "Old.app/Contents/MacOS/Old", "x", fs::perms(0555));
    fs::permissions(stale / "Old.app/Contents/MacOS", fs::perms(0555));
    fs::permissions(stale, fs::perms(0555));

    // Removing an entry needs write permission on its folder, so clearing has to unlock the stale
    // tree before deleting it. The attached volume is just as read-only, so what saves it is being
    // on the list of attached images, not its permissions.
    images.clearLeftovers();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fs::path(attached->mountPoint) / "Game.app"));
    EXPECT_TRUE(images.detach(attached->mountPoint));
}

TEST(DiskImage, DefaultVolumesFolderIsPrivate)
{
    const auto folder = DiskImage::defaultVolumesFolder();
    EXPECT_EQ(modeOf(folder) & 0777, 0700u);
    EXPECT_EQ(modeOf(folder.parent_path()) & 0777, 0700u);
    const auto a = DiskImage::shared().newMountPoint(), b = DiskImage::shared().newMountPoint();
    EXPECT_NE(a, b);
    // The name must equal its own upper-case form, meaning it contains no lower-case letters.
    EXPECT_EQ(fs::path(a).filename().string(), [&] {
        auto upper = fs::path(a).filename().string();
        for (auto &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }());
}

TEST(DiskImageFormat, DetectsByContentNotName)
{
    const auto work = OrvelleTest::makeTemporaryFolder("formats");
    writeArchive(work / "a.dmg", ARCHIVE_FORMAT_TAR_USTAR, {{"f", AE_IFREG, ""}});
    writeArchive(work / "b.dmg", ARCHIVE_FORMAT_ZIP, {{"f", AE_IFREG, ""}});
    writeArchive(work / "c.dmg", ARCHIVE_FORMAT_CPIO_SVR4_NOCRC, {{"f", AE_IFREG, ""}});
    writeArchive(work / "d.dmg", ARCHIVE_FORMAT_XAR, {{"f", AE_IFREG, ""}});
    std::string udif(4096, '\0');
    // A UDIF image ends in a 512-byte trailer that begins with "koly", here at offset 4096 - 512 =
    // 3584. The rest can stay zero, since the trailer alone decides.
    udif.replace(udif.size() - 512, 4, "koly");
    writeFile(work / "e.iso", udif);
    std::string hfs(4096, '\0');
    // The volume header of HFS Plus starts at offset 1024 with the signature "H+".
    hfs.replace(1024, 2, "H+");
    writeFile(work / "f.zip", hfs);
    writeFile(work / "g.dmg", "");

    using Kind = DiskImageFormat::Kind;
    // Most of the extensions contradict the content on purpose: the ISO is called h.zip, the UDIF
    // image e.iso and the HFS volume f.zip. An empty file and a missing one both count as Unknown
    // and are not errors.
    const std::vector<std::pair<fs::path, Kind>> cases = {
        {makeGameIso("LABEL", "h.zip"), Kind::ISO9660},
        {work / "a.dmg", Kind::Tar},
        {work / "b.dmg", Kind::Zip},
        {work / "c.dmg", Kind::Cpio},
        {work / "d.dmg", Kind::Xar},
        {work / "e.iso", Kind::UDIF},
        {work / "f.zip", Kind::HFS},
        {work / "g.dmg", Kind::Unknown},
        {work / "missing", Kind::Unknown},
    };
    for (const auto &[path, kind] : cases)
        EXPECT_EQ(DiskImageFormat::detect(path), kind) << path;
    EXPECT_EQ(DiskImageFormat::isoVolumeLabel(cases[0].first), "LABEL");
    EXPECT_EQ(DiskImageFormat::isoVolumeLabel(work / "a.dmg"), "");
}

TEST(SevenZipExtractor, ExtractsThroughTheToolAndChoosesTheFileSystemPartition)
{
    const auto work = OrvelleTest::makeTemporaryFolder("sevenzip");
    fs::create_directories(work / "out");
    const auto failure = SevenZipExtractor().extract(makeGameIso("SZ"), work / "out", work / "scratch");
    EXPECT_FALSE(failure) << failure->message;
    EXPECT_TRUE(fs::is_regular_file(work / "out/Game.app/Contents/MacOS/Game"));
    // The tool cannot be started, and the failure carries 127, the status shells use for a command
    // that is not found.
    const auto missingTool =
        SevenZipExtractor("/nonexistent/7zz").extract(makeGameIso("SZ"), work / "out", work / "s");
    ASSERT_TRUE(missingTool);
    EXPECT_EQ(missingTool->code, 127);

    // The block above the dashed line describes the archive itself and must not become an entry,
    // so four are expected, not five. The second and later blocks lack a Folder line, and they
    // still have to be read.
    const auto entries =
        SevenZipExtractor::parseListing("7-Zip header\n--\nPath = x.dmg\nType = Dmg\n\n"
                                        "----------\n"
                                        "Path = 0.ddm\nSize = 512\nFolder = -\n\n"
                                        "Path = 1.Apple_partition_map\nSize = 32256\n\n"
                                        "Path = 2.disk image (Apple_HFS : 3).hfs\nSize = 100\n\n"
                                        "Path = 3.free\nSize = 999999\n");
    ASSERT_EQ(entries.size(), 4u);
    // The name decides before the size: the partition marked Apple_HFS has 100 bytes and still
    // wins over 3.free with 999999.
    EXPECT_EQ(SevenZipExtractor::fileSystemPartition(entries)->path, "2.disk image (Apple_HFS : 3).hfs");
    // Neither of these names shows a file system, and of 512 and 999999 bytes the larger entry is
    // the answer. An empty list gives nothing.
    EXPECT_EQ(SevenZipExtractor::fileSystemPartition({entries[0], entries[3]})->path, "3.free");
    EXPECT_FALSE(SevenZipExtractor::fileSystemPartition({}));
}

TEST(VolumeTree, RemovesWhatReachesOutsideAndKeepsInnerLinks)
{
    // What 7-Zip leaves is checked after the fact: a hard link that shares data with a
    // file outside the volume, or a special file, does not stay.
    const auto work = OrvelleTest::makeTemporaryFolder("tree");
    const auto volume = work / "volume";
    writeFile(work / "outside.txt", "keep");
    writeFile(volume / "inner/a.txt", "a");
    // Both names of this file lie inside the volume, while shared.txt below has its second name
    // outside. Each shows a link count of 2, so the count alone cannot tell them apart; it has to
    // be compared with the names found within the volume.
    fs::create_hard_link(volume / "inner/a.txt", volume / "b.txt");
    fs::create_hard_link(work / "outside.txt", volume / "shared.txt");
    fs::create_symlink("/etc", volume / "etc");
    ASSERT_EQ(mkfifo((volume / "pipe").c_str(), 0644), 0);

    // The two removals are shared.txt and pipe. The symbolic link to /etc stays, because it holds
    // just a path and shares no data with the outside.
    EXPECT_EQ(VolumeTree::removeEscapes(volume), 2u);
    EXPECT_FALSE(fs::exists(volume / "shared.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(volume / "pipe")));
    EXPECT_TRUE(fs::exists(volume / "b.txt"));
    EXPECT_TRUE(fs::is_symlink(volume / "etc"));

    fs::permissions(volume / "inner", fs::perms(01777));
    fs::permissions(volume / "inner/a.txt", fs::perms(06755));
    // Permissions belong to the file and not to one of its names, so locking a volume that still
    // held shared.txt would have changed outside.txt as well. Removing escapes therefore comes
    // before locking, and the check for 0644 below depends on that order.
    VolumeTree::makeReadOnly(volume);
    EXPECT_EQ(modeOf(volume / "inner") & 0222, 0u);
    EXPECT_EQ(modeOf(volume / "inner") & 07000, 0u) << "no sticky bit";
    EXPECT_EQ(modeOf(volume / "inner/a.txt") & 07000, 0u) << "no set-id bits";
    EXPECT_EQ(modeOf(work / "outside.txt") & 0777, 0644u);
    // The tree is read-only by now, so removal has to unlock its folders first, and it must delete
    // the link etc without entering /etc.
    EXPECT_TRUE(VolumeTree::removeTree(volume));
    EXPECT_TRUE(fs::exists("/etc/hostname"));
    EXPECT_EQ(fs::hard_link_count(work / "outside.txt"), 1u);
}
