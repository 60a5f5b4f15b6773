/*
 * Exercises attaching disk images as unpacked, read-only folders, along with the format detection,
 * the 7-Zip extraction and the tree clean-up beside it. The helpers build real images in temporary
 * folders: xorriso makes ISO volumes, libarchive writes archives with names and links that point
 * outside. Most DiskImage tests attach from a worker thread, look at the resulting folder and
 * detach it again. Files placed next to the volume serve as witnesses: they must keep their
 * content, mode and link count whatever happens inside.
 */
#include "Platform/Core/MainQueue.hpp"
#include "Platform/System/DiskImage.hpp"
#include "Platform/System/DiskImageFormat.hpp"
#include "Platform/System/SevenZipExtractor.hpp"
#include "Platform/System/Task.hpp"
#include "Platform/System/VolumeTree.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// The mode is set last, since a file made read-only first could not be opened for writing. The
// temporary stream closes at the end of its statement, so the text is on disk before the mode
// changes.
void writeFile(const fs::path &path, const std::string &text, fs::perms perms = fs::perms(0644))
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, perms);
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. A path that does not
// exist leaves the struct zeroed and yields 0.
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
    // -R adds the Rock Ridge records that carry Unix modes and symbolic links, without which the
    // run bit and the links could not come back. -V sets the label that attach reports as the
    // volume name.
    const auto result = Task::run(
        "xorriso", {"-as", "mkisofs", "-R", "-V", volumeName, "-o", image.string(), source.string()});
    EXPECT_TRUE(result.succeeded()) << result.standardError;
    return image;
}

// The type and target together choose what is written: AE_IFLNK makes a symbolic link to target,
// any other type with a target makes a hard link to it, and an empty target makes a plain entry of
// the given type.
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
        // A format that cannot hold an entry, such as a fifo, may refuse its header; the entry is
        // then passed over and the loop goes on. Only plain regular files have a body, whose size
        // was declared above; links carry none.
        if (archive_write_header(writer, entry) == ARCHIVE_OK && item.type == AE_IFREG && item.target.empty())
            archive_write_data(writer, body.data(), body.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// attach refuses to run on the main thread, so it gets a thread of its own; std::launch::async
// rules out a deferred call that get() would run right here. get() blocks until the end, which
// keeps the references captured by the lambda valid.
std::optional<AttachedImage> attachOffMain(DiskImage &images, const fs::path &image, Error *error = nullptr)
{
    return std::async(std::launch::async, [&] { return images.attach(image.string(), {}, error); }).get();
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
    // The folder is named by a UUID in text form: 32 hex digits and 4 hyphens make 36 characters.
    // The label therefore never decides the path.
    EXPECT_EQ(volume.filename().string().size(), 36u);
    EXPECT_EQ(modeOf(images.volumesFolder()) & 0777, 0700u);

    const auto executable = volume / "Game.app/Contents/MacOS/Game";
    EXPECT_TRUE(modeOf(executable) & S_IXUSR) << "the run bit must survive";
    EXPECT_EQ(modeOf(executable) & 0222, 0u) << "the volume is read-only";
    EXPECT_EQ(modeOf(volume) & 0222, 0u);
    // Running the script from the volume shows that the content and the run bit both came through,
    // not just the mode.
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
    // symlink_status does not follow links, so even a dangling link left at this path would count
    // as still there.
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

    // The order matters: "outlink" comes before "outlink/through.txt", so an extractor that
    // follows links it has just made would write into the outside folder. The other names climb
    // out with "..", use an absolute path, or hard-link to an outside file. "ok.txt" shows that
    // the good entries still arrive.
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
        // With no volume label to read, the name comes from the file name without its extension:
        // "hostile-tar.dmg" gives "hostile-tar".
        EXPECT_EQ(attached->volumeName, std::string("hostile-") + label);

        EXPECT_TRUE(fs::is_regular_file(volume / "ok.txt"));
        EXPECT_TRUE(modeOf(volume / "ok.txt") & S_IXUSR);
        EXPECT_FALSE(fs::exists(work / "escape.txt"));
        EXPECT_FALSE(fs::exists(work / "Volumes/escape.txt"));
        EXPECT_FALSE(fs::exists(work / "Volumes/escape2.txt"));
        EXPECT_FALSE(fs::exists(absoluteTarget));
        EXPECT_FALSE(fs::exists(outside / "through.txt"));
        EXPECT_EQ(fs::hard_link_count(outside / "precious.txt"), 1u) << "no hard link to an outside file";
        EXPECT_FALSE(fs::exists(fs::symlink_status(volume / "fifo")));
        // The entry may be left out or kept; if kept, it must have lost the set-user-ID,
        // set-group-ID and sticky bits, which 07000 covers.
        if (fs::exists(volume / "setid")) {
            EXPECT_EQ(modeOf(volume / "setid") & 07000, 0u);
        }
        if (fs::is_symlink(volume / "outlink")) {
            EXPECT_EQ(fs::read_symlink(volume / "outlink"), outside) << "links stay links";
        }

        // The witnesses are checked after detaching because both changing modes and deleting could
        // follow "outlink" or a hard link out of the volume.
        EXPECT_TRUE(images.detach(volume.string()));
        EXPECT_EQ(modeOf(outside / "precious.txt") & 0777, 0644u) << "locking never reached outside";
        EXPECT_TRUE(fs::exists(outside / "precious.txt")) << "deleting never reached outside";
    }
}

TEST(DiskImage, RefusesMainThreadUnknownDataAndForeignFolders)
{
    const auto work = OrvelleTest::makeTemporaryFolder("refuse");
    DiskImage images(work / "Volumes");
    const auto image = makeGameIso("X");

    Error error;
    // Called straight from the test, which runs on the main thread: refused with code 1 before the
    // otherwise good image is unpacked.
    EXPECT_FALSE(images.attach(image.string(), {}, &error));
    EXPECT_EQ(error.domain, "DiskImage");
    EXPECT_EQ(error.code, 1);

    // 70000 bytes reach well past offset 32768, where ISO 9660 keeps its first descriptor, so the
    // file is refused for what it holds and not for being short.
    writeFile(work / "noise.dmg", std::string(70000, 'x'));
    EXPECT_FALSE(attachOffMain(images, work / "noise.dmg", &error));
    EXPECT_EQ(error.code, 3);
    EXPECT_FALSE(attachOffMain(images, work / "missing.dmg", &error));

    // A mount point outside the volumes folder is neither filled nor deleted.
    writeFile(work / "mine/file.txt", "mine");
    // Starts its own thread because attachOffMain always passes an empty mount point, and here the
    // chosen folder is the point.
    EXPECT_FALSE(std::async(std::launch::async, [&] {
                     return images.attach(image.string(), (work / "mine").string(), &error);
                 }).get());
    EXPECT_EQ(error.code, 2);
    // The last two paths begin with the volumes folder yet resolve outside it, so comparing the
    // leading text would not be enough to refuse them.
    for (const auto &path : {work / "mine", images.volumesFolder() / "..", images.volumesFolder() / "../mine"})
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
    // The callback notes the thread itself, since the test code after the loop is on the main
    // thread in any case. done is set last, so the other results are in place once the loop stops.
    images.attachAsync(image.string(), images.newMountPoint(),
                       [&](std::optional<AttachedImage> result, std::optional<Error> error) {
                           EXPECT_FALSE(error);
                           attached = result;
                           onMain = MainQueue::isMainThread();
                           done = true;
                       });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return done; }, 30));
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
    // Permissions are taken away from the inside out: once a folder is read-only, an ordinary user
    // can create nothing more in it.
    writeFile(stale / "Old.app/Contents/MacOS/Old", "x", fs::perms(0555));
    fs::permissions(stale / "Old.app/Contents/MacOS", fs::perms(0555));
    fs::permissions(stale, fs::perms(0555));

    // Deleting an entry needs write permission on its folder, so the clean-up has to unlock the
    // stale tree first. The attached volume lies in the same folder and is spared because this
    // object knows it.
    images.clearLeftovers();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fs::path(attached->mountPoint) / "Game.app"));
    EXPECT_TRUE(images.detach(attached->mountPoint));
}

TEST(DiskImage, DefaultVolumesFolderIsPrivateUnderRuntimeFolder)
{
    const auto folder = DiskImage::defaultVolumesFolder();
    // XDG_RUNTIME_DIR must be set before this test runs, as a path cannot be built from a null
    // pointer.
    EXPECT_EQ(folder, fs::path(std::getenv("XDG_RUNTIME_DIR")) / "orvelle/Volumes");
    EXPECT_EQ(modeOf(folder) & 0777, 0700u);
    EXPECT_EQ(modeOf(folder.parent_path()) & 0777, 0700u);
    const auto a = DiskImage::shared().newMountPoint(), b = DiskImage::shared().newMountPoint();
    EXPECT_NE(a, b);
    // Upper-casing a copy of the name must change nothing, which proves that it has no lower-case
    // letters; digits and hyphens pass through toupper as they are.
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
    // Every extension here is wrong or says nothing about the content, so a detector that trusted
    // names would fail.
    writeArchive(work / "a.dmg", ARCHIVE_FORMAT_TAR_USTAR, {{"f", AE_IFREG, ""}});
    writeArchive(work / "b.dmg", ARCHIVE_FORMAT_ZIP, {{"f", AE_IFREG, ""}});
    writeArchive(work / "c.dmg", ARCHIVE_FORMAT_CPIO_SVR4_NOCRC, {{"f", AE_IFREG, ""}});
    writeArchive(work / "d.dmg", ARCHIVE_FORMAT_XAR, {{"f", AE_IFREG, ""}});
    std::string udif(4096, '\0');
    // A UDIF image is known by its trailer, the last 512 bytes, which start with "koly": here at
    // offset 4096 - 512 = 3584. The start of the file is all zeros and gives no hint.
    udif.replace(udif.size() - 512, 4, "koly");
    writeFile(work / "e.iso", udif);
    std::string hfs(4096, '\0');
    // The HFS Plus volume header starts 1024 bytes in, and "H+" is its signature.
    hfs.replace(1024, 2, "H+");
    writeFile(work / "f.zip", hfs);
    writeFile(work / "g.dmg", "");

    using Kind = DiskImageFormat::Kind;
    const std::vector<std::pair<fs::path, Kind>> cases = {
        {makeGameIso("LABEL", "h.zip"), Kind::ISO9660}, {work / "a.dmg", Kind::Tar},
        {work / "b.dmg", Kind::Zip}, {work / "c.dmg", Kind::Cpio}, {work / "d.dmg", Kind::Xar},
        {work / "e.iso", Kind::UDIF}, {work / "f.zip", Kind::HFS}, {work / "g.dmg", Kind::Unknown},
        {work / "missing", Kind::Unknown},
    };
    for (const auto &[path, kind] : cases)
        EXPECT_EQ(DiskImageFormat::detect(path), kind) << path;
    EXPECT_EQ(DiskImageFormat::isoVolumeLabel(cases[0].first), "LABEL");
    // A file that is not an ISO volume gives an empty label, not an error.
    EXPECT_EQ(DiskImageFormat::isoVolumeLabel(work / "a.dmg"), "");
}

TEST(SevenZipExtractor, ExtractsThroughTheToolAndChoosesTheFileSystemPartition)
{
    const auto work = OrvelleTest::makeTemporaryFolder("sevenzip");
    fs::create_directories(work / "out");
    // extract returns an error or nothing, so an empty optional means success.
    const auto failure = SevenZipExtractor().extract(makeGameIso("SZ"), work / "out", work / "scratch");
    EXPECT_FALSE(failure) << failure->message;
    EXPECT_TRUE(fs::is_regular_file(work / "out/Game.app/Contents/MacOS/Game"));
    const auto missingTool = SevenZipExtractor("/nonexistent/7zz").extract(makeGameIso("SZ"), work / "out", work / "s");
    ASSERT_TRUE(missingTool);
    // 127 is the shell's usual status for a command that was not found.
    EXPECT_EQ(missingTool->code, 127);

    // The block above the dashes describes the image itself, so "x.dmg" is no entry and four
    // remain. The second and later blocks have no Folder line, which the parser has to accept.
    const auto entries = SevenZipExtractor::parseListing("7-Zip header\n--\nPath = x.dmg\nType = Dmg\n\n"
                                                         "----------\n"
                                                         "Path = 0.ddm\nSize = 512\nFolder = -\n\n"
                                                         "Path = 1.Apple_partition_map\nSize = 32256\n\n"
                                                         "Path = 2.disk image (Apple_HFS : 3).hfs\nSize = 100\n\n"
                                                         "Path = 3.free\nSize = 999999\n");
    ASSERT_EQ(entries.size(), 4u);
    // The HFS partition wins with 100 bytes against 999999 for "3.free", so its name counts for
    // more than size. Without it, the larger of the two left is taken, and an empty list gives
    // nothing.
    EXPECT_EQ(SevenZipExtractor::fileSystemPartition(entries)->path, "2.disk image (Apple_HFS : 3).hfs");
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
    // Both names of this file lie inside the volume. "b.txt" and "shared.txt" each have a link
    // count of 2, so the count alone cannot decide: what matters is whether every name is found
    // within the tree.
    fs::create_hard_link(volume / "inner/a.txt", volume / "b.txt");
    fs::create_hard_link(work / "outside.txt", volume / "shared.txt");
    fs::create_symlink("/etc", volume / "etc");
    ASSERT_EQ(mkfifo((volume / "pipe").c_str(), 0644), 0);

    // The two are "shared.txt" and "pipe". The link to /etc stays, since a symbolic link shares no
    // data.
    EXPECT_EQ(VolumeTree::removeEscapes(volume), 2u);
    EXPECT_FALSE(fs::exists(volume / "shared.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(volume / "pipe")));
    EXPECT_TRUE(fs::exists(volume / "b.txt"));
    EXPECT_TRUE(fs::is_symlink(volume / "etc"));

    // Must follow removeEscapes: a hard link shares its mode with the outside file, so locking
    // "shared.txt" would have locked "outside.txt" too.
    VolumeTree::makeReadOnly(volume);
    EXPECT_EQ(modeOf(volume / "inner") & 0222, 0u);
    EXPECT_EQ(modeOf(work / "outside.txt") & 0777, 0644u);
    EXPECT_TRUE(VolumeTree::removeTree(volume));
    // Removing the tree deletes the link "etc" itself and must not descend into the folder it
    // points to.
    EXPECT_TRUE(fs::exists("/etc/hostname"));
    EXPECT_EQ(fs::hard_link_count(work / "outside.txt"), 1u);
}
