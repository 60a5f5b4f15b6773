// orvelle-replace as pkexec runs it for a user: as root, with PKEXEC_UID naming her, here in a
// private mount namespace whose fixed destinations are test folders. What lands is root's
// without set-id bits or her write access; an update lands only once root has checked its
// archive itself; only the fixed destinations are accepted and never through a link; nothing
// she could not read is read, nothing larger or deeper than a bundle is copied, and a refused
// or interrupted run leaves nothing behind.

#include "Platform/System/Ed25519.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/ReplacerNamespace.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <set>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace BundleFixtures;
using OrvelleTest::ReplacerNamespace;
using K = ArchiveEntry::Kind;

namespace {

// The user for whom the program runs: her id goes into PKEXEC_UID and owns what she hands over. It
// differs from root's 0, so an owner carried over into what lands is noticed.
constexpr uid_t someUser = 65534;
constexpr const char *clientIdentifier = "net.orvelle.client";

std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Describes a link itself and not what it leads to. The path must exist: for a missing one the
// fields stay zero, which would look like an owner of root.
struct stat statOf(const fs::path &path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

// Every item below the folder and the folder itself.
std::vector<fs::path> treeOf(const fs::path &folder)
{
    // The iterator does not list the folder it starts from, so that goes in first. Links to
    // folders are listed but not entered, which keeps the walk inside the tree.
    std::vector<fs::path> items{folder};
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        items.push_back(entry.path());
    return items;
}

// Every item below the folder by kind, mode, owner and size: unlike a snapshot, never reads
// a copy of gigabytes.
std::map<std::string, std::string> listingOf(const fs::path &folder)
{
    std::map<std::string, std::string> items;
    for (const auto &item : treeOf(folder)) {
        const struct stat info = statOf(item);
        // Keyed by the path relative to the folder, which itself becomes ".". The mode also holds
        // the kind of item, so a file replaced by a link shows as a difference.
        items[item.lexically_relative(folder).string()] = std::to_string(info.st_mode) + " " +
                                                          std::to_string(info.st_uid) + " " +
                                                          std::to_string(info.st_size);
    }
    return items;
}

void giveToUser(const fs::path &folder)
{
    // lchown changes a link itself, so a link in the tree cannot give away a file elsewhere.
    for (const auto &item : treeOf(folder))
        EXPECT_EQ(lchown(item.c_str(), someUser, someUser), 0) << item;
}

// A bundle of the version as a hostile user would make it: a set-uid program, a set-gid
// folder anyone may write, a file anyone may write and a link inside.
std::vector<ArchiveEntry> hostileBundle(const std::string &version)
{
    auto entries = bundleEntries("Orvelle", clientIdentifier, version, "new " + version);
    entries.push_back({"Orvelle.app/Contents/MacOS/shell", K::File, "#!/bin/sh\n", 04755});
    entries.push_back({"Orvelle.app/Contents/Shared", K::Folder, {}, 02777});
    entries.push_back({"Orvelle.app/Contents/Shared/notes", K::File, "anyone's", 0666});
    entries.push_back({"Orvelle.app/Contents/program", K::Link, "MacOS/orvelle"});
    return entries;
}

// From here on, across exec too, the file systems have no exchange of two names: renameat2
// with RENAME_EXCHANGE answers EINVAL, as where a file system lacks it.
void refuseExchange()
{
    // A filter loads 32 bits at a time, but the arguments of a system call are recorded in 64. The
    // low half, where the flags are, begins at byte 4 on a big-endian machine and at byte 0 on
    // others.
    constexpr std::uint32_t lowWord = __BYTE_ORDER == __BIG_ENDIAN ? 4 : 0;
    // Runs at every system call. If the number is not that of renameat2, it jumps over three
    // instructions to the final allow. Otherwise it loads the fifth argument, the flags: with the
    // RENAME_EXCHANGE bit set it goes on to the line that answers EINVAL, without it it jumps over
    // that line to the allow. Plain renames therefore still work. Adding or removing an
    // instruction means counting these jumps again.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4]) + lowWord),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // The kernel takes a filter from an unprivileged process only once no_new_privs is set, so the
    // order matters. A failure ends the process, because a swap run with the exchange still
    // available would pass for one without it.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(126);
}

// What the swap is handed; each refusal spoils one part.
struct SignedOffer {
    // As it stands the offer is one that is accepted: 2.7.54 is newer than the installed 2.7.53,
    // the identifier is the same and the signature is made with the matching key.
    std::vector<ArchiveEntry> entries = bundleEntries("Orvelle", clientIdentifier, "2.7.54", "new");
    std::string version = "2.7.54";
    // The key is an argument because each test makes its own pair in SetUp, after which an offer
    // is signed. A replacement may ignore the key or sign other bytes.
    std::function<std::string(const std::string &archive, const std::string &key)> sign =
        [](const std::string &archive, const std::string &key) {
            return *Platform::Ed25519::sign(archive, key);
        };
};

// Gives each test a namespace with version 2.7.53 installed, whose Info.plist names the public
// half of a fresh key pair, and a folder that belongs to the user. Paths come in two forms:
// installed is what the program is told, while folder() and seen() lead to the same places from
// the test's side. Handing one to the wrong side would look at another place.
class RootReplacerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Asked before the namespace is made, so that a machine that cannot provide one skips
        // these tests instead of failing them.
        if (const auto reason = ReplacerNamespace::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        space = std::make_unique<ReplacerNamespace>();
        ASSERT_EQ(space->destinations().size(), 2u);
        installed = space->destinations()[0];
        // Must come before install(), which writes the public key into the installed Info.plist.
        keys = *Platform::Ed25519::generateKeyPair();
        install();
        // The user's files lie where only she writes, as her update's and her bundle do.
        users = space->folderOf(someUser, "users");
    }

    // The installed copy, root's and alone in its folder.
    void install()
    {
        // Clearing everything first lets a test call this again between rounds, whatever the last
        // run left, a .previous copy or unfinished work included.
        for (const auto &entry : fs::directory_iterator(folder()))
            fs::remove_all(entry.path());
        auto entries = bundleEntries("Orvelle", clientIdentifier, "2.7.53", "old");
        // The fourth entry has to be the Info.plist, as it is picked by position. Updates are
        // checked against the key and version written here, so without this line none could be
        // accepted.
        entries[3].content = infoPlistText(clientIdentifier, "2.7.53", keys.publicKeyBase64);
        writeTree(folder(), entries);
    }

    // The destination's folder as the test sees it.
    fs::path folder() const { return space->outside(installed.parent_path()); }
    fs::path seen() const { return space->outside(installed); }
    // Names with a leading dot are included, so work folders left behind by the program are seen
    // too.
    std::set<std::string> namesBeside() const
    {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder()))
            names.insert(entry.path().filename().string());
        return names;
    }

    // env sets PKEXEC_UID inside the namespace, as pkexec would before starting the program. The
    // result is 0 on success, and errors holds the messages of this run alone because it is
    // cleared first.
    int run(const std::vector<std::string> &arguments)
    {
        std::vector<std::string> command{"env", "PKEXEC_UID=" + std::to_string(someUser),
                                         ReplacerNamespace::replaceProgram().string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        errors.clear();
        return space->run(command, &errors);
    }
    int copy(const fs::path &source, const fs::path &destination)
    {
        return run({"copy", "--", source.string(), destination.string()});
    }
    int swap(const fs::path &archive, const std::string &version, const std::string &signature,
             const fs::path &destination)
    {
        return run({"swap", version, signature, "--", archive.string(), destination.string()});
    }
    // The offer's archive as the user's file, and its swap into the installed copy.
    int swap(const SignedOffer &offer, const fs::path &archive)
    {
        const std::string bytes = tarGz(offer.entries);
        // The unnamed stream closes at the end of the statement, so the archive is complete on
        // disk before it changes owner and the program reads it.
        std::ofstream(archive, std::ios::binary) << bytes;
        lchown(archive.c_str(), someUser, someUser);
        // Signs the same bytes that were just written, so a signature fails to match only where a
        // test has replaced sign.
        return swap(archive, offer.version, offer.sign(bytes, keys.privateKeyBase64), installed);
    }
    int swap(const SignedOffer &offer = {}) { return swap(offer, users / "update.tar.gz"); }

    std::unique_ptr<ReplacerNamespace> space;
    fs::path installed;
    Platform::Ed25519::KeyPair keys;
    fs::path users;
    std::string errors;
};

TEST_F(RootReplacerTest, WhatLandsIsRootsWithoutSetIdBitsOrTheUsersWriteAccess)
{
    struct Case {
        const char *mode;
        std::size_t destination;
        bool keepsPrevious;
    };
    // The swap goes to the first destination, where a copy is installed and must be kept as
    // .previous. The copy goes to the second, which install() never fills, so there is nothing to
    // keep.
    for (const Case &c : {Case{"swap", 0, true}, Case{"copy", 1, false}}) {
        SCOPED_TRACE(c.mode);
        const fs::path destination = space->destinations()[c.destination];
        const fs::path landed = space->outside(destination);
        const fs::path source = users / c.mode / "Orvelle.app";
        if (std::string(c.mode) == "copy") {
            writeTree(users / c.mode, hostileBundle("2.7.54"));
            giveToUser(users / c.mode);
            ASSERT_EQ(copy(source, destination), 0) << errors;
        } else {
            SignedOffer offer;
            offer.entries = hostileBundle("2.7.54");
            ASSERT_EQ(swap(offer), 0) << errors;
        }

        EXPECT_EQ(readText(landed / "Contents/MacOS/orvelle"), "new 2.7.54");
        for (const auto &item : treeOf(landed)) {
            const struct stat info = statOf(item);
            EXPECT_EQ(info.st_uid, 0u) << item;
            EXPECT_EQ(info.st_gid, 0u) << item;
            // Links are left out because Linux gives them mode 0777 whatever they lead to, and
            // that mode grants nothing.
            if (!S_ISLNK(info.st_mode)) {
                EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH), 0u)
                    << item << " mode " << std::oct << info.st_mode;
            }
        }
        // Only the special bit goes: 04755 without 04000 is 0755, so the program can still be run.
        EXPECT_EQ(statOf(landed / "Contents/MacOS/shell").st_mode & 07777, 0755u);
        EXPECT_EQ(fs::read_symlink(landed / "Contents/program"), "MacOS/orvelle");
        EXPECT_EQ(readText(landed.string() + ".previous/Contents/MacOS/orvelle"),
                  c.keepsPrevious ? "old" : "");
        // Nothing else is left beside it.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto &entry : fs::directory_iterator(landed.parent_path()))
            ++entries;
        // After the swap these are the bundle and its .previous, after the copy the bundle alone.
        EXPECT_EQ(entries, c.keepsPrevious ? 2u : 1u);
        if (std::string(c.mode) == "copy") {
            // The source must still be hers: root's ownership belongs to the copy and must not be
            // set on the files she handed over.
            EXPECT_EQ(statOf(source / "Contents/MacOS/shell").st_uid, someUser);
        }
    }
}

TEST_F(RootReplacerTest, OnlyTheFixedDestinationIsAcceptedAndNeverThroughALink)
{
    writeTree(users, hostileBundle("2.7.54"));
    giveToUser(users);
    const fs::path source = users / "Orvelle.app";
    // Source, archive and signature are of the kind accepted in other tests, so the refusals below
    // are owed to the destination.
    const std::string archive = tarGz(SignedOffer{}.entries);
    std::ofstream(users / "update.tar.gz", std::ios::binary) << archive;
    const std::string signature = *Platform::Ed25519::sign(archive, keys.privateKeyBase64);
    // Tries a destination with both commands. Each run clears errors, and the order in which the
    // two arguments are evaluated is not fixed, so errors afterwards belongs to whichever command
    // ran last.
    const auto both = [&](const fs::path &destination) {
        return std::make_pair(copy(source, destination),
                              swap(users / "update.tar.gz", "2.7.54", signature, destination));
    };
    const fs::path elsewhere = space->folderOf(0, "elsewhere");
    const auto before = snapshot(folder());

    // A foreign destination, and the fixed one spelled another way.
    for (const fs::path &destination :
         {elsewhere / "Orvelle.app", installed.parent_path() / "x" / ".." / "Orvelle.app",
          fs::path(installed.string() + "/"), fs::path("Orvelle.app")}) {
        // Only the first of these is another place. The others lead to the right bundle by a
        // detour, with a slash at the end or by a bare name, and are still refused: the
        // destination must be spelled exactly as it is fixed.
        const auto [copied, swapped] = both(destination);
        EXPECT_NE(copied, 0) << destination;
        EXPECT_NE(swapped, 0) << destination;
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // The destination's folder replaced by a link to another: refused, nothing written there.
    fs::rename(folder(), folder().string() + ".real");
    fs::create_directory_symlink(elsewhere, folder());
    const auto [copied, swapped] = both(installed);
    EXPECT_NE(copied, 0);
    EXPECT_NE(swapped, 0);
    // The message has to mention the link, otherwise a refusal for some unrelated reason would
    // pass here.
    EXPECT_NE(errors.find("link"), std::string::npos) << errors;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // Removes the link and not the folder it leads to; then the real folder gets its name back,
    // which the next part and the final comparison need.
    fs::remove(folder());
    fs::rename(folder().string() + ".real", folder());

    // The bundle itself a link.
    fs::rename(seen(), folder() / "Orvelle.app.real");
    fs::create_directory_symlink(elsewhere, seen());
    const auto [copiedToLink, swappedToLink] = both(installed);
    EXPECT_NE(copiedToLink, 0);
    EXPECT_NE(swappedToLink, 0);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove(seen());
    fs::rename(folder() / "Orvelle.app.real", seen());
    // With both links undone the folder must be as it was at the start, so none of the refused
    // runs wrote into the real one either.
    EXPECT_EQ(snapshot(folder()), before);
}

// Whatever the user hands over, root checks the archive in its own folder against the
// installed copy, and only that copy's own key, clientIdentifier and version count.
struct UpdateRefusal {
    const char *name;
    // Changes the offer or the installed copy just before the swap. The path is the one on the
    // test's side, since the change is made from there.
    std::function<void(SignedOffer &, const fs::path &installed)> spoil;
};

class RootReplacerRefusalTest : public RootReplacerTest,
                                public ::testing::WithParamInterface<UpdateRefusal> {};

TEST_P(RootReplacerRefusalTest, ChangesNothingAndLeavesNothing)
{
    // Gives the installed copy a .previous of its own, which a refused update might otherwise lose
    // unnoticed. It is unpacked in a separate folder first, because the fixture's bundle is called
    // Orvelle.app too and would land on the installed one.
    writeTree(folder() / "older", bundleEntries("Orvelle", clientIdentifier, "2.7.52", "older"));
    fs::rename(folder() / "older/Orvelle.app", seen().string() + ".previous");
    fs::remove(folder() / "older");
    SignedOffer offer;
    // Must happen before the snapshot: some cases alter the installed copy, and that change must
    // not be taken for one made by the run.
    GetParam().spoil(offer, seen());
    const auto before = snapshot(folder());
    const auto names = namesBeside();

    EXPECT_NE(swap(offer), 0);
    EXPECT_EQ(snapshot(folder()), before) << errors;
    EXPECT_EQ(namesBeside(), names);
}

// Each row spoils one thing and leaves the rest of the offer and of the installed copy acceptable,
// so a row that is not refused points to the one check that failed.
INSTANTIATE_TEST_SUITE_P(Updates, RootReplacerRefusalTest,
                         ::testing::Values(
                             UpdateRefusal{
                                 "SignedByAnotherKey",
                                 [](SignedOffer &o, const fs::path &) {
                                     // Leaves the given key unused and signs with that of a new
                                     // pair: a proper signature, but not by the key the installed
                                     // copy names.
                                     o.sign = [](const std::string &archive, const std::string &) {
                                         return *Platform::Ed25519::sign(
                                             archive, Platform::Ed25519::generateKeyPair()->privateKeyBase64);
                                     };
                                 }},
                             UpdateRefusal{"SignatureOfOtherBytes",
                                           [](SignedOffer &o, const fs::path &) {
                                               o.sign = [](const std::string &archive,
                                                           const std::string &key) {
                                                   // The right key, but over one byte more than the
                                                   // archive that is handed over.
                                                   return *Platform::Ed25519::sign(archive + "x", key);
                                               };
                                           }},
                             UpdateRefusal{"NotTheAnnouncedVersion",
                                           [](SignedOffer &o, const fs::path &) {
                                               // The bundle says 2.7.55 while the command announces
                                               // 2.7.54. Both are newer than 2.7.53, so only the
                                               // mismatch can refuse it.
                                               o.entries = bundleEntries("Orvelle", clientIdentifier,
                                                                         "2.7.55", "new");
                                           }},
                             UpdateRefusal{"NotNewer",
                                           [](SignedOffer &o, const fs::path &) {
                                               // Announcement and bundle agree here, but on the
                                               // version already installed: an equal version is not
                                               // an update.
                                               o.version = "2.7.53";
                                               o.entries = bundleEntries("Orvelle", clientIdentifier,
                                                                         "2.7.53", "same");
                                           }},
                             UpdateRefusal{"ForeignIdentifier",
                                           [](SignedOffer &o, const fs::path &) {
                                               o.entries = bundleEntries("Orvelle", "org.example.other",
                                                                         "2.7.54", "new");
                                           }},
                             UpdateRefusal{
                                 "LinkOutOfTheBundle",
                                 [](SignedOffer &o, const fs::path &) {
                                     // The link lies in Contents, so the first step up reaches
                                     // Orvelle.app, the second the folder holding it and the third
                                     // the one above that.
                                     o.entries.push_back({"Orvelle.app/Contents/out", K::Link, "../../.."});
                                 }},
                             UpdateRefusal{"InstalledInfoWritableByOthers",
                                           [](SignedOffer &, const fs::path &installed) {
                                               // The file that holds the key and the version must
                                               // not be writable by anyone but root, or its word on
                                               // an update would be worth nothing.
                                               fs::permissions(installed / "Contents/Info.plist",
                                                               fs::perms::group_write, fs::perm_options::add);
                                           }},
                             UpdateRefusal{"InstalledCopyTheUsers",
                                           [](SignedOffer &, const fs::path &installed) {
                                               // Info.plist itself stays root's here, but the owner
                                               // of the folder around it could put another file in
                                               // its place.
                                               ASSERT_EQ(chown((installed / "Contents").c_str(), someUser,
                                                               someUser),
                                                         0);
                                           }},
                             UpdateRefusal{"InstallFolderTheUsers",
                                           [](SignedOffer &, const fs::path &installed) {
                                               // The same one level higher: the owner of this
                                               // folder could exchange the whole bundle.
                                               ASSERT_EQ(
                                                   chown(installed.parent_path().c_str(), someUser, someUser),
                                                   0);
                                           }},
                             UpdateRefusal{"InstalledCopyWithoutAKey",
                                           [](SignedOffer &, const fs::path &installed) {
                                               // Left without its third argument, infoPlistText
                                               // gets no key to write. With nothing to check a
                                               // signature against, the update must be refused and
                                               // not let through unchecked.
                                               std::ofstream(installed / "Contents/Info.plist",
                                                             std::ios::trunc)
                                                   << infoPlistText(clientIdentifier, "2.7.53");
                                           }}),
                         [](const ::testing::TestParamInfo<UpdateRefusal> &info) {
                             // The name becomes part of the test's name, where gtest allows only
                             // letters, digits and underscores, and each must occur once.
                             return std::string(info.param.name);
                         });

// Sources refused by what they are: what the user cannot read, more than a bundle may hold,
// deeper than a bundle goes, what is no file, a link that leads out of the bundle or nowhere,
// or another application. The refusal must not leave a partial copy beside the destination.
TEST_F(RootReplacerTest, RefusedSourcesLeaveNothingBehind)
{
    struct Case {
        const char *name;
        std::function<fs::path(const fs::path &bundle)> spoil; // the path handed over
        // When true, spoil is given the update archive and the swap is run; otherwise it is given
        // the bundle and the copy is run.
        bool archive = false;
        const char *refusal = ""; // what the refusal says, where it matters which one it is
    };
    // Returns a spoil that adds Contents/program as a link to the target. The target is captured
    // by value, because the returned function is called long after this one has ended.
    const auto programLinkedTo = [](const std::string &target) {
        return [target](const fs::path &bundle) {
            fs::create_symlink(target, bundle / "Contents/program");
            return bundle;
        };
    };
    // Moves the item into a folder of root's that nobody else may enter. The item keeps its owner
    // and mode, so what bars her is the way to it. It serves bundles and archives alike.
    const auto hidden = [this](const fs::path &item) {
        const fs::path secret = space->folderOf(0, "secret");
        fs::permissions(secret, fs::perms::owner_all);
        fs::rename(item, secret / item.filename());
        return secret / item.filename();
    };
    const std::vector<Case> cases{
        {"bundle in a folder she cannot enter", hidden},
        {"file she cannot read",
         [](const fs::path &bundle) {
             // Bundles are given to the user before they are spoiled, so a file added here is not
             // hers, and mode 0600 keeps her from reading it.
             std::ofstream(bundle / "Contents/Resources.secret") << "root's";
             fs::permissions(bundle / "Contents/Resources.secret",
                             fs::perms::owner_read | fs::perms::owner_write);
             return bundle;
         }},
        {"sparse file of 4 GiB",
         [](const fs::path &bundle) {
             const fs::path big = bundle / "Contents/Resources.big";
             std::ofstream(big).close();
             // Growing a file this way writes no data, so it takes hardly any room on disk while
             // its size reads as 4294967296 bytes. It goes to the user so that size, not access,
             // is the reason for refusal.
             fs::resize_file(big, 4ull << 30);
             lchown(big.c_str(), someUser, someUser);
             return bundle;
         }},
        {"tree deeper than a bundle goes",
         [](const fs::path &bundle) {
             fs::path deep = bundle / "Contents";
             // Names of one letter keep the path short, about 300 characters for 150 levels, so it
             // is the depth that is tested and not the length of a path.
             for (int level = 0; level < 150; ++level)
                 deep /= "d";
             fs::create_directories(deep);
             giveToUser(bundle);
             return bundle;
         }},
        {"fifo",
         [](const fs::path &bundle) {
             // Opening a fifo for reading waits for a writer, and none comes here: a program that
             // treated it as a file would hang.
             mkfifo((bundle / "Contents/pipe").c_str(), 0644);
             lchown((bundle / "Contents/pipe").c_str(), someUser, someUser);
             return bundle;
         }},
        // Root's copy must resolve nothing outside itself: a program of hers it ran later
        // would run as root, and for every user.
        {"programs that are links into her home",
         [](const fs::path &bundle) {
             // Lies beside the bundle and not in it, so both links to it lead out of what is
             // copied.
             const fs::path program = bundle.parent_path() / "program";
             std::ofstream(program) << "#!/bin/sh\n";
             for (const char *name : {"orvelle", "orvelle-replace"}) {
                 fs::remove(bundle / "Contents/MacOS" / name);
                 fs::create_symlink(program, bundle / "Contents/MacOS" / name);
             }
             return bundle;
         },
         false, "leads out of the bundle or nowhere"},
        {"link climbing out", programLinkedTo("../../program"), false, "leads out of the bundle or nowhere"},
        {"link climbing out through a link to its own folder",
         [](const fs::path &bundle) {
             fs::create_symlink(".", bundle / "Contents/s");
             // Since s leads to its own folder, s/s is still Contents, and the two steps up from
             // there reach the folder that holds the bundle. Reckoned by names alone, the steps up
             // would merely cancel the two s and the target would seem to stay in Contents, so the
             // links have to be followed.
             fs::create_symlink("s/s/../../program", bundle / "Contents/program");
             return bundle;
         },
         false, "leads out of the bundle or nowhere"},
        {"absolute link into the bundle she owns",
         [](const fs::path &bundle) {
             // The target exists and lies within the source, but an absolute path would go on
             // leading there from the installed copy, into files that she can change.
             fs::create_symlink(bundle / "Contents/MacOS/orvelle", bundle / "Contents/program");
             return bundle;
         },
         false, "leads out of the bundle or nowhere"},
        {"link to nothing", programLinkedTo("missing"), false, "leads out of the bundle or nowhere"},
        {"another application",
         [](const fs::path &bundle) {
             std::ofstream(bundle / "Contents/Info.plist", std::ios::trunc)
                 << infoPlistText("net.evil.other", "2.7.54");
             return bundle;
         },
         false, "another application (net.evil.other)"},
        {"no identifier",
         [](const fs::path &bundle) {
             std::ofstream(bundle / "Contents/Info.plist", std::ios::trunc)
                 << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>\n";
             return bundle;
         },
         false, "another application (no identifier)"},
        // Another reader may take the first of a key named twice: the foreign identifier.
        {"identifier named twice",
         [](const fs::path &bundle) {
             std::string text = infoPlistText(clientIdentifier, "2.7.54");
             // Goes in before the first key of the file, so the foreign identifier stands ahead of
             // the right one.
             text.insert(text.find("<key>"), "<key>CFBundleIdentifier</key><string>net.evil.other</string>");
             std::ofstream(bundle / "Contents/Info.plist", std::ios::trunc) << text;
             return bundle;
         },
         false, "names a key twice"},
        {"Info.plist of two megabytes",
         [](const fs::path &bundle) {
             std::string text = infoPlistText(clientIdentifier, "2.7.54");
             // The padding is 2 << 20 = 2097152 bytes in a well-formed file with the right
             // identifier, so nothing but the size is amiss.
             text.insert(text.find("<key>"), "<key>Padding</key><string>" + std::string(2 << 20, 'x') + "</string>");
             std::ofstream(bundle / "Contents/Info.plist", std::ios::trunc) << text;
             return bundle;
         },
         false, "File too large"},
        {"archive in a folder she cannot enter", hidden, true},
        {"sparse archive of 4 GiB",
         [](const fs::path &archive) {
             fs::resize_file(archive, 4ull << 30);
             return archive;
         },
         true},
    };
    // One listing serves all the cases, because install() puts the same tree back before each of
    // them.
    const auto before = listingOf(folder());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        install();
        const fs::path mine = space->folderOf(someUser, "case");
        int status = 0;
        if (c.archive) {
            const std::string archive = tarGz(SignedOffer{}.entries);
            std::ofstream(mine / "update.tar.gz", std::ios::binary) << archive;
            lchown((mine / "update.tar.gz").c_str(), someUser, someUser);
            // The signature below is made over the archive in memory, so spoiling the file does
            // not change what was signed.
            const fs::path handed = c.spoil(mine / "update.tar.gz");
            status =
                swap(handed, "2.7.54", *Platform::Ed25519::sign(archive, keys.privateKeyBase64), installed);
        } else {
            writeTree(mine, bundleEntries("Orvelle", clientIdentifier, "2.7.54", "new"));
            giveToUser(mine);
            // The case changes the bundle after it has been given to the user, so whatever it adds
            // is not hers unless it hands it over itself.
            status = copy(c.spoil(mine / "Orvelle.app"), installed);
        }
        EXPECT_NE(status, 0);
        // An empty refusal is found at the start of any text, so cases that name none always pass
        // this line.
        EXPECT_NE(errors.find(c.refusal), std::string::npos) << errors;
        EXPECT_EQ(listingOf(folder()), before) << errors;
        EXPECT_EQ(readText(seen() / "Contents/MacOS/orvelle"), "old");
        fs::remove_all(mine);
        // Where hidden has put its item; in the other cases there is nothing to remove, which is
        // no error.
        fs::remove_all(mine.parent_path() / "secret");
    }
}

// Given few descriptors (a user's limit passes through pkexec), a run cannot read some folder
// through: the copy or the update then lands whole and settled, or not at all, never a bundle
// short of what a folder held nor one whose folders were not made root's.
TEST_F(RootReplacerTest, ARunShortOfDescriptorsLandsWholeOrNotAtAll)
{
    auto entries = hostileBundle("2.7.54");
    // Folders nested in one another, because a walk that holds each level open needs a further
    // descriptor at each, and can then run short at different depths. The modes carry set-id and
    // write bits, so a folder that was skipped when they were cleared is noticed too.
    for (const char *folder : {"a", "a/b", "a/b/c", "a/b/c/d"}) {
        entries.push_back({"Orvelle.app/Contents/Resources/" + std::string(folder), K::Folder, {}, 02777});
        entries.push_back(
            {"Orvelle.app/Contents/Resources/" + std::string(folder) + "/f", K::File, "x", 04755});
    }
    entries.push_back({"Orvelle.app/Contents/Resources", K::Folder, {}, 0755});
    writeTree(users / "c", entries);
    giveToUser(users / "c");
    const fs::path source = users / "c/Orvelle.app";
    SignedOffer offer;
    offer.entries = entries;
    const std::string archive = tarGz(entries);
    std::ofstream(users / "update.tar.gz", std::ios::binary) << archive;
    lchown((users / "update.tar.gz").c_str(), someUser, someUser);
    const std::string signature = offer.sign(archive, keys.privateKeyBase64);
    // Compares names alone, since owners and modes are meant to differ between the source and what
    // lands.
    const auto namesBelow = [](const fs::path &folder) {
        std::set<std::string> names;
        for (const auto &item : treeOf(folder))
            names.insert(item.lexically_relative(folder).string());
        return names;
    };
    for (const bool copying : {true, false}) {
        int landings = 0;
        // Goes from very few descriptors up to plenty, one at a time, so that the shortage strikes
        // at different points of a run.
        for (int limit = 6; limit <= 40; ++limit) {
            SCOPED_TRACE(std::string(copying ? "copy" : "swap") + " with " + std::to_string(limit) +
                         " descriptors");
            install();
            // The shell lowers its own limit and then becomes the program, which inherits it.
            // After sh -c and the script, the next word is $0, here the limit, and the words after
            // it are "$@", the command to run.
            std::vector<std::string> command{"sh",
                                             "-c",
                                             "ulimit -n \"$0\" && exec \"$@\"",
                                             std::to_string(limit),
                                             "env",
                                             "PKEXEC_UID=" + std::to_string(someUser),
                                             ReplacerNamespace::replaceProgram().string()};
            const std::vector<std::string> arguments =
                copying ? std::vector<std::string>{"copy", "--", source.string(), installed.string()}
                        : std::vector<std::string>{"swap",
                                                   offer.version,
                                                   signature,
                                                   "--",
                                                   (users / "update.tar.gz").string(),
                                                   installed.string()};
            command.insert(command.end(), arguments.begin(), arguments.end());
            if (space->run(command, &errors) != 0) {
                // A failure is allowed, but the old copy must still be in its place.
                EXPECT_EQ(readText(seen() / "Contents/MacOS/orvelle"), "old") << errors;
                continue;
            }
            ++landings;
            // A folder that could not be read to its end would show here as missing names,
            // although the run reported success.
            EXPECT_EQ(namesBelow(seen()), namesBelow(source));
            for (const auto &item : treeOf(seen())) {
                const struct stat info = statOf(item);
                EXPECT_EQ(info.st_uid, 0u) << item;
                if (!S_ISLNK(info.st_mode)) {
                    EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH), 0u) << item;
                }
            }
        }
        // Guards against a range in which every run fails, where the checks on a landed bundle
        // would never be reached.
        EXPECT_GT(landings, 0) << "no run had descriptors enough";
    }
}

// Killed at each of its renames, with the file system's exchange of two names and with the
// renames it falls back on where there is none, the swap leaves what the next run finishes,
// even when that run too is killed at any of its renames: the update in place with the copy
// it replaced kept as .previous, or the installed copy and its .previous as they were, and
// nothing else beside. The next runs here are swaps refused for their signature.
TEST_F(RootReplacerTest, ASwapKilledAtAnyRenameKeepsTheReplacedCopy)
{
    SignedOffer offer;
    const std::string archive = tarGz(offer.entries);
    const fs::path archivePath = users / "update.tar.gz";
    std::ofstream(archivePath, std::ios::binary) << archive;
    lchown(archivePath.c_str(), someUser, someUser);
    const std::string signature = offer.sign(archive, keys.privateKeyBase64);
    // Starts a swap and kills it at the given rename, counted from 1. The result is false when the
    // run came to its end before reaching that rename, which is how the loops below know that they
    // are done.
    const auto swapKilledAt = [&](int killAt, const std::string &signed_, bool withoutExchange) {
        const auto command = space->commandLine(
            {"env", "PKEXEC_UID=" + std::to_string(someUser), ReplacerNamespace::replaceProgram().string(),
             "swap", offer.version, signed_, "--", archivePath.string(), installed.string()});
        return OrvelleTest::runKilledAt(killAt, OrvelleTest::renames, [&] {
            // Set in the process that is about to become the program: the filter lasts across
            // exec, and the test's own process must stay without it.
            if (withoutExchange)
                refuseExchange();
            std::vector<char *> argv;
            for (const auto &word : command)
                argv.push_back(const_cast<char *>(word.c_str()));
            // execvp needs a null at the end of the list. The words themselves belong to command,
            // which outlives the call.
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        });
    };
    for (const bool withoutExchange : {false, true}) {
        int killAt = 1;
        // Kills the swap one rename later each time until a run gets through. For each of these
        // points the inner loop does the same with the run that follows, and every pair starts
        // from a fresh installation with an older .previous.
        for (bool killed = true; killed; ++killAt) {
            bool recoveryKilled = true;
            for (int recoveryKillAt = 1; recoveryKilled; ++recoveryKillAt) {
                SCOPED_TRACE(std::string(withoutExchange ? "two-step renames" : "exchange") +
                             ", killed at rename " + std::to_string(killAt) +
                             ", the next run at its rename " + std::to_string(recoveryKillAt));
                install();
                writeTree(folder() / "older", bundleEntries("Orvelle", clientIdentifier, "2.7.52", "older"));
                fs::rename(folder() / "older/Orvelle.app", seen().string() + ".previous");
                fs::remove(folder() / "older");
                killed = swapKilledAt(killAt, signature, withoutExchange);
                // The added character spoils the signature, so this run may finish or undo what
                // the first one left but cannot install anything itself.
                recoveryKilled = swapKilledAt(recoveryKillAt, signature + "x", withoutExchange);

                // A third run, which nobody kills, settles what the first two left. It is refused
                // as well, so an update found in place afterwards can only come from the first
                // run.
                EXPECT_NE(swap(archivePath, offer.version, signature + "x", installed), 0);
                const std::string now = readText(seen() / "Contents/MacOS/orvelle");
                const std::string kept = readText(seen().string() + ".previous/Contents/MacOS/orvelle");
                // Two outcomes are right: new with old kept, or old with older kept. A mixture
                // such as new with older would mean that the replaced copy was lost.
                if (now == "new") {
                    EXPECT_EQ(kept, "old");
                } else {
                    EXPECT_EQ(std::make_pair(now, kept),
                              std::make_pair(std::string("old"), std::string("older")));
                }
                EXPECT_EQ(namesBeside(), (std::set<std::string>{"Orvelle.app", "Orvelle.app.previous"}));
                // The run that was not killed installed the update.
                if (!killed) {
                    EXPECT_EQ(now, "new");
                }
            }
        }
        // If the swap makes n renames, rounds 1 to n are killed, round n + 1 is not, and the
        // counter ends at n + 2. More than 3 therefore means at least two renames.
        EXPECT_GT(killAt, 3) << "the swap made too few renames to be killed between them";
    }
}

// A run stopped halfway left its work beside the destination, in the worst case between the
// two renames of an exchange, with the installed copy set aside in that work: the next run
// puts the copy back and clears the rest before it starts.
TEST_F(RootReplacerTest, TheNextRunFinishesAnInterruptedOne)
{
    // The program has to know this name and the one of the update folder below as its own work.
    // Otherwise they would stay, and the comparison of names at the end would fail.
    const fs::path cut = folder() / ".Orvelle.app.moving-Ab3dE5gH";
    fs::create_directories(cut / "Orvelle.app/Contents");
    fs::permissions(cut, fs::perms::owner_all);
    // The installed copy now exists under this name alone, so the next swap has no key or version
    // to check against until it has put the copy back.
    fs::rename(seen(), cut / "Orvelle.app.exchanging");
    fs::create_directories(folder() / ".Orvelle.app.update-0123abcd/unpacked/Orvelle.app");

    ASSERT_EQ(swap(), 0) << errors;
    EXPECT_EQ(readText(seen() / "Contents/MacOS/orvelle"), "new");
    // The copy that was set aside must end up here: it was restored first and then replaced like
    // any other.
    EXPECT_EQ(readText(seen().string() + ".previous/Contents/MacOS/orvelle"), "old");
    EXPECT_EQ(namesBeside(), (std::set<std::string>{"Orvelle.app", "Orvelle.app.previous"}));
}

} // namespace
