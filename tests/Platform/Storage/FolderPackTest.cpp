/*
 * Packs a folder of three small files into one pack file, then checks that the pack hands out a
 * file's bytes only while the file on disk is still the one that was packed. PackedFolder does the
 * setup, and its served method asks an opened pack using the file's present identity, so a changed
 * file shows up as no answer. The other tests damage the pack, pack files that changed too
 * recently, and drop or fail a writer. A bad pack may give fewer answers, but not wrong bytes.
 */
#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/FolderPack.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <fstream>
#include <unistd.h>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// Members are initialised in the order declared, so root must stay ahead of folder and pack. The
// files are a short, a longer and an empty one; the map sorts them, which puts a.rec first in the
// pack, as the damage test needs.
struct PackedFolder {
    fs::path root = OrvelleTest::makeTemporaryFolder("pack");
    fs::path folder = root / "Products";
    fs::path pack = root / "library.pack";
    std::map<std::string, std::string> files{{"a.rec", "first"}, {"b.rec", std::string(5000, 'b')}, {"c.rec", ""}};

    PackedFolder()
    {
        fs::create_directories(folder);
        for (const auto &[name, bytes] : files)
            EXPECT_TRUE(AtomicFile::writeFile(folder / name, std::string_view(bytes)));
        // An hour old, so that a write in place now is seen by its time alone.
        const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        // Has to come before writer.add records the identity, or b.rec would no longer match its
        // own entry.
        EXPECT_EQ(::utimensat(AT_FDCWD, (folder / "b.rec").c_str(), anHourAgo, 0), 0);
        // Every file, however recent: the tests change them on purpose.
        FolderPack::Writer writer(pack, folder.string(), std::chrono::seconds(0));
        for (const auto &[name, bytes] : files)
            EXPECT_TRUE(writer.add(name, *identity(name), bytes));
        EXPECT_TRUE(writer.commit());
    }
    std::optional<FileIdentity> identity(const std::string &name) const
    {
        // Read from disk at each call, so it reflects whatever a test has done to the file since
        // packing.
        return FileIdentity::ofPath((folder / name).string());
    }
    // An empty string means an empty file was served; nullopt means the pack refused. The file
    // must exist, because its identity is dereferenced unchecked.
    std::optional<std::string> served(const FolderPack &opened, const std::string &name) const
    {
        const auto bytes = opened.bytesFor(name, *identity(name));
        return bytes ? std::optional(std::string(*bytes)) : std::nullopt;
    }
};

} // namespace

TEST(FolderPack, ServesEachFileWhileItIsTheFileThatWasPacked)
{
    PackedFolder packed;
    auto opened = FolderPack::open(packed.pack, packed.folder.string());
    ASSERT_EQ(opened->size(), 3u);
    for (const auto &[name, bytes] : packed.files)
        EXPECT_EQ(packed.served(*opened, name), bytes) << name;
    // A valid identity does not help under a name the pack does not hold.
    EXPECT_FALSE(opened->bytesFor("missing.rec", *packed.identity("a.rec")));
    struct stat info {};
    ASSERT_EQ(::stat(packed.pack.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Replaced by a rename (a new inode), and written in place with bytes of the same length.
    ASSERT_TRUE(AtomicFile::writeFile(packed.folder / "a.rec", std::string_view("other")));
    {
        const int fd = ::open((packed.folder / "b.rec").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // The inode and the size of 5000 bytes stay the same. Only the times give the write away,
        // the modification time moving from an hour ago to now.
        ASSERT_EQ(::pwrite(fd, "x", 1, 0), 1);
        ::close(fd);
    }
    EXPECT_FALSE(packed.served(*opened, "a.rec"));
    EXPECT_FALSE(packed.served(*opened, "b.rec"));
    // The untouched file is still served, and its empty content must not be mistaken for a
    // refusal.
    EXPECT_EQ(packed.served(*opened, "c.rec"), "");

    // A pack of another folder serves nothing.
    EXPECT_EQ(FolderPack::open(packed.pack, (packed.root / "Elsewhere").string())->size(), 0u);
}

TEST(FolderPack, DamagedPacksServeNothingWrong)
{
    // Applies change to the whole pack and writes it back. The output stream is a temporary that
    // closes at the end of its statement, so the damage is on disk before the pack is opened.
    const auto damage = [](const fs::path &pack, const std::function<void(std::string &)> &change) {
        std::ifstream in(pack, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        change(bytes);
        std::ofstream(pack, std::ios::binary | std::ios::trunc) << bytes;
    };
    // The entries field is the size() expected after the damage: 0 if the pack is rejected as a
    // whole, 3 if its index survives and only a file's bytes are wrong.
    struct Case {
        const char *what;
        std::function<void(std::string &)> change;
        std::size_t entries;
    };
    // The offsets are tied to the pack's layout, both from its start and from its end, and must
    // follow any change to it. In the last case, b[16] ^= 1 turns the 'f' of "first" into 'g'.
    const std::vector<Case> cases = {
        {"cut short", [](std::string &b) { b.pop_back(); }, 0},
        {"cut to its header", [](std::string &b) { b.resize(16); }, 0},
        {"emptied", [](std::string &b) { b.clear(); }, 0},
        {"another magic", [](std::string &b) { b[0] = 'X'; }, 0},
        {"index past the end", [](std::string &b) { b[b.size() - 24] = '\x7f'; }, 0},
        {"count too large", [](std::string &b) { b[b.size() - 16] = '\x7f'; }, 0},
        // The first file's bytes start after the 16-byte header: only that file is refused.
        {"a file's bytes changed", [](std::string &b) { b[16] ^= 1; }, 3},
    };
    for (const auto &c : cases) {
        // A new folder and pack for each case, so that damage does not add up.
        PackedFolder packed;
        damage(packed.pack, c.change);
        auto opened = FolderPack::open(packed.pack, packed.folder.string());
        EXPECT_EQ(opened->size(), c.entries) << c.what;
        for (const auto &[name, bytes] : packed.files) {
            const auto served = packed.served(*opened, name);
            EXPECT_TRUE(!served || *served == bytes) << c.what << ": " << name;
        }
        // The file on disk is unchanged here and its identity still matches, so the refusal must
        // come from checking the packed bytes.
        if (c.entries) {
            EXPECT_FALSE(packed.served(*opened, "a.rec")) << c.what;
        }
    }
    EXPECT_EQ(FolderPack::open(fs::path(OrvelleTest::makeTemporaryFolder("pack")) / "none", "/x")->size(), 0u);
}

TEST(FolderPack, FilesChangedJustBeforeThePackingAreLeftToBeReadFromTheirFiles)
{
    PackedFolder packed;
    // Its change time is the kernel's: even the file dated an hour back was changed just now.
    FolderPack::Writer writer(packed.pack, packed.folder.string());
    for (const auto &[name, bytes] : packed.files)
        EXPECT_FALSE(writer.add(name, *packed.identity(name), bytes)) << name;
    // Committing with nothing added succeeds, and replaces the three-entry pack from the setup
    // with an empty one.
    ASSERT_TRUE(writer.commit());
    auto opened = FolderPack::open(packed.pack, packed.folder.string());
    EXPECT_EQ(opened->size(), 0u);
    EXPECT_FALSE(packed.served(*opened, "a.rec"));
}

TEST(FolderPack, AWriterThatFailsOrIsDroppedLeavesTheOldPackAlone)
{
    PackedFolder packed;
    {
        // The inner scope destroys the writer without a commit.
        FolderPack::Writer dropped(packed.pack, packed.folder.string());
        dropped.add("a.rec", *packed.identity("a.rec"), "never committed");
    }
    EXPECT_EQ(FolderPack::open(packed.pack, packed.folder.string())->size(), 3u);
    // The two entries are Products and library.pack, so the dropped writer left no working file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(packed.root), fs::directory_iterator()), 2);
    // A writer whose process ended mid-way leaves its file; the next writer clears it.
    std::ofstream(packed.pack.string() + ".Ab12Cd") << "cut short";
    {
        // Checked while the writer is alive and before any add, so creating it must be what clears
        // the leftover.
        FolderPack::Writer next(packed.pack, packed.folder.string(), std::chrono::seconds(0));
        EXPECT_FALSE(fs::exists(packed.pack.string() + ".Ab12Cd"));
    }

    // The pack's parent folder does not exist. The result of add is ignored because the failure
    // has to surface at commit at the latest.
    FolderPack::Writer nowhere(packed.root / "missing" / "library.pack", packed.folder.string());
    nowhere.add("a.rec", *packed.identity("a.rec"), "bytes");
    const auto committed = nowhere.commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().domain, "FolderPack");
}
