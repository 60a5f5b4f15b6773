#include "Client/Downloads/SplicedWrite.hpp"

#include "tests/Downloads/DownloadTestSupport.hpp"

#include <fcntl.h>
#include <unistd.h>

using namespace Downloads;
using namespace DownloadTest;

// Whole buffers of every size around the pipe's, through the pipe or by the fallback (a file
// opened for appending may refuse splicing), land byte for byte after what the file held,
// one after another from the same thread (the pipe is kept between writes).
TEST(SplicedWrite, WritesEveryByteAfterWhatTheFileHolds)
{
    const std::size_t sizes[] = {0, 1, 4095, 65536, 65537, 1 << 20, (3 << 20) + 7};
    for (int flags : {O_WRONLY, O_WRONLY | O_APPEND}) {
        auto folder = OrvelleTest::makeTemporaryFolder("spliced");
        const auto path = folder / "out";
        int fd = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        std::string expected = "head";
        ASSERT_EQ(::write(fd, expected.data(), expected.size()), 4);
        for (std::size_t size : sizes) {
            const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
            ASSERT_TRUE(writeAllBytes(fd, bytes)) << size;
            expected += bytes;
        }
        ::close(fd);
        EXPECT_TRUE(readFile(path) == expected) << "flags " << flags;
    }
}

TEST(SplicedWrite, ReportsAFileThatCannotBeWritten)
{
    auto folder = OrvelleTest::makeTemporaryFolder("spliced");
    const auto path = folder / "read-only";
    int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(writeAllBytes(fd, randomBytes(100000)));
    ::close(fd);
    // The thread's pipe is usable again afterwards.
    fd = ::open((folder / "next").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string bytes = randomBytes(200000, 3);
    EXPECT_TRUE(writeAllBytes(fd, bytes));
    ::close(fd);
    EXPECT_TRUE(readFile(folder / "next") == bytes);
}

// Buffers written at offsets, in any order, land at their offsets; the file's position stays
// where it was and what no buffer covered reads as zeros.
TEST(SplicedWrite, WritesAtAnOffsetWhateverTheOrder)
{
    auto folder = OrvelleTest::makeTemporaryFolder("spliced");
    const auto path = folder / "out";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string a = randomBytes(1 << 20, 1), b = randomBytes(70000, 2);
    ASSERT_TRUE(writeAllBytesAt(fd, b, (2 << 20) + 10));
    ASSERT_TRUE(writeAllBytesAt(fd, a, 0));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    ::close(fd);
    EXPECT_TRUE(readFile(path) == a + std::string((1 << 20) + 10, '\0') + b);
}
