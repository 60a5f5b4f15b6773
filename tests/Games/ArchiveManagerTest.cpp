/*
 * Checks how the archive manager queues writes and deletions and which of them it drops. Requests
 * are put on one serial queue, and BusyQueue blocks that queue so that several requests for a file
 * wait together, the state the cancel rules are about. A test then opens the queue, waits until it
 * is empty and judges by the file's contents. Waiting for a queue that has not been opened would
 * never end.
 */
#include "Client/Games/VDArchiveManager.hpp"
#include "Platform/Core/BlockOperation.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>

#include <future>

namespace {

namespace fs = std::filesystem;

// Holds the manager's serial queue busy until released, so requests stay queued.
struct BusyQueue {
    // A promise can be set once, so open() may be called once. If a test returns early, destroying
    // the unset promise also makes the future ready, and the blocked operation can finish.
    std::promise<void> release;
    explicit BusyQueue(VDArchiveManager &manager)
    {
        // The lambda keeps its own copy of the future, which a plain std::future would not allow.
        auto gate = release.get_future().share();
        manager.queue().addOperation(std::make_shared<Platform::BlockOperation>([gate] { gate.wait(); }));
    }
    void open() { release.set_value(); }
};

Platform::Data bytes(std::string_view text)
{
    return Platform::Data(text.begin(), text.end());
}

std::string contents(const fs::path &path)
{
    auto data = Platform::AtomicFile::readFile(path);
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

TEST(ArchiveManager, CancelRules)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("archives");
    const std::string path = (folder / "a.ovlgame").string();

    struct Step {
        enum { Write, Remove } kind;
        const char *text;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::string expected;
        std::size_t queuedBeforeRelease; // the busy operation included
    };
    // Ten writes plus the busy operation make 11, although nine of them are cancelled. A write
    // behind a waiting deletion is never queued, which leaves 2, while a deletion behind a write
    // joins it in the queue and makes 3.
    const Case cases[] = {
        {"ten writes keep the last",
         {{Step::Write, "1"}, {Step::Write, "2"}, {Step::Write, "3"}, {Step::Write, "4"}, {Step::Write, "5"},
          {Step::Write, "6"}, {Step::Write, "7"}, {Step::Write, "8"}, {Step::Write, "9"}, {Step::Write, "10"}},
         "10", 11},
        {"write after a waiting deletion is dropped", {{Step::Remove, ""}, {Step::Write, "new"}}, "<none>", 2},
        {"deletion cancels the waiting write", {{Step::Write, "new"}, {Step::Remove, ""}}, "<none>", 3},
        {"two deletions queue one", {{Step::Remove, ""}, {Step::Remove, ""}}, "<none>", 2},
        {"empty bytes or path queue nothing", {{Step::Write, ""}}, "old", 1},
    };
    for (const auto &c : cases) {
        // Starting from "old" tells the outcomes apart: a deletion, a write and no action at all
        // leave different contents.
        ASSERT_TRUE(Platform::AtomicFile::writeFile(path, std::string_view("old")));
        VDArchiveManager manager;
        EXPECT_FALSE(manager.isArchiveInProgress());
        BusyQueue busy(manager);
        for (const auto &step : c.steps) {
            if (step.kind == Step::Write)
                manager.archiveData(bytes(step.text), path, std::nullopt, "Game");
            else
                manager.removeArchiveForFilePath(path, "Game");
        }
        // Requests with an empty path are added to every case and must not change its count.
        manager.archiveData(bytes("x"), "", std::nullopt, "Game");
        manager.removeArchiveForFilePath("", "Game");
        // Cancelled writes stay in the queue until their turn, and count as in progress.
        EXPECT_EQ(manager.queue().operationCount(), c.queuedBeforeRelease) << c.name;
        EXPECT_TRUE(manager.isArchiveInProgress());
        busy.open();
        manager.queue().waitUntilAllOperationsAreFinished();
        EXPECT_FALSE(manager.isArchiveInProgress());
        EXPECT_EQ(contents(path), c.expected) << c.name;
    }
}

TEST(ArchiveManager, RulesHoldPerFileAndEndWithTheRequest)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("archives");
    const std::string a = (folder / "a").string(), b = (folder / "b").string();
    VDArchiveManager manager;
    BusyQueue busy(manager);
    manager.removeArchiveForFilePath(a, "A");
    manager.archiveData(bytes("b"), b, std::nullopt, "B"); // another file: not dropped
    manager.archiveData(bytes("a"), a, std::nullopt, "A"); // waits behind a deletion: dropped
    busy.open();
    manager.queue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(contents(a), "<none>");
    EXPECT_EQ(contents(b), "b");

    // Once the deletion is done, a new write of the file is carried out.
    manager.archiveData(bytes("again"), a, std::nullopt, "A");
    manager.queue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(contents(a), "again");
}

TEST(ArchiveManager, WritesWithPassphraseOwnerOnlyAndDeletesMissingFilesSilently)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("archives");
    VDArchiveManager manager;
    manager.archiveData(bytes("payload"), (folder / "b").string(), std::string("passphrase!"), "Game");
    // The deletion of a missing file is queued like any other and must not keep the queue from
    // finishing.
    manager.removeArchiveForFilePath((folder / "never-there").string(), "Game");
    manager.queue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(fs::file_size(folder / "b"), 7u + 68u); // the container wraps it
    EXPECT_EQ(fs::status(folder / "b").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A write into a folder that does not exist fails without harm to the queue.
    manager.archiveData(bytes("x"), (folder / "no" / "c").string(), std::nullopt, "Game");
    // Queued behind the failing write, this one shows that the queue carries on.
    manager.archiveData(bytes("y"), (folder / "d").string(), std::nullopt, "Game");
    manager.queue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(contents(folder / "d"), "y");
}

} // namespace
