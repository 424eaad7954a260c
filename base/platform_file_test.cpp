#include "base/platform_file.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

TEST(PlatformFile, NeverCreatesAFile) {
  test::temp_dir dir;
  const std::string path = dir.path("missing.bin");
  EXPECT_FALSE(platform_file::open_existing(path.c_str(), platform_file::access::read_only));
  EXPECT_FALSE(platform_file::open_existing(path.c_str(), platform_file::access::read_write));
  // Looks at the disk after both refusals, because an open that created the file and then reported
  // failure would pass the two checks above.
  EXPECT_FALSE(test::file_exists(path));
}

#if !defined(_WIN32)
// No writer has the FIFO open: an ordinary open for reading would wait for
// one for ever. It is refused at once, with either access.
TEST(PlatformFile, FifoIsRefusedWithoutBlocking) {
  test::temp_dir dir;
  const std::string path = dir.path("pipe");
  // The mode lets the owner read and write, so it is the type of the path that gets it refused,
  // not its permissions.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(platform_file::open_existing(path.c_str(), platform_file::access::read_only));
  EXPECT_FALSE(platform_file::open_existing(path.c_str(), platform_file::access::read_write));
}

// Both devices exist, so these refusals come from what the path is and not from a missing name.
TEST(PlatformFile, DeviceIsRefused) {
  EXPECT_FALSE(platform_file::open_existing("/dev/zero", platform_file::access::read_only));
  EXPECT_FALSE(platform_file::open_existing("/dev/null", platform_file::access::read_write));
}
#endif

TEST(PlatformFile, ReadWriteOpenKeepsContent) {
  test::temp_dir dir;
  const std::string path = dir.write_file("data.bin", std::vector<std::uint8_t>{1, 2, 3, 4});
  auto file = platform_file::open_existing(path.c_str(), platform_file::access::read_write);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->seek_to(2));
  const std::uint8_t byte = 9;
  // One byte at offset 2 replaces the 3. The end must still be at 4: a truncating open would have
  // lost the 1 and 2, and an appending one would have made the file five bytes long.
  EXPECT_EQ(file->write(&byte, 1), 1u);
  ASSERT_TRUE(file->seek_to_end());
  EXPECT_EQ(file->tell(), 4);
  EXPECT_TRUE(file->close());
  EXPECT_EQ(test::read_file(path), (std::vector<std::uint8_t>{1, 2, 9, 4}));
}

// The size is measured at the end, and the next read starts at the start,
// wherever the position was.
TEST(PlatformFile, SizeLeavesThePositionAtTheStart) {
  test::temp_dir dir;
  const std::string path = dir.write_file("data.bin", std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  auto file = platform_file::open_existing(path.c_str(), platform_file::access::read_only);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->seek_to(3));
  EXPECT_EQ(file->size(), 5);
  // Starts at 0 so that the 1 can only come from the read. A position left at 3 would give 4, and
  // one left at the end would give no byte at all.
  std::uint8_t first = 0;
  EXPECT_EQ(file->read(&first, 1), 1u);
  EXPECT_EQ(first, 1);
}

TEST(PlatformFile, PositionsBeyondFourGiBAreHeld) {
  test::temp_dir dir;
  const std::string path = dir.write_file("small.bin", std::vector<std::uint8_t>{0});
  auto file = platform_file::open_existing(path.c_str(), platform_file::access::read_only);
  ASSERT_TRUE(file);
  // 5 GiB is 5368709120, above the 4294967296 that 32 bits can count; cut to 32 bits it would come
  // back as 1 GiB. The operand is widened before the shift, since 5 << 30 does not fit a 32-bit
  // int.
  const std::int64_t far = std::int64_t{5} << 30;
  // Seeking past the end of the one-byte file is allowed and does not grow it, so the test needs
  // no large file.
  ASSERT_TRUE(file->seek_to(far));
  EXPECT_EQ(file->tell(), far);
  EXPECT_FALSE(file->seek_to(-1));
}

TEST(PlatformFile, TruncateCutsBackAndKeepsThePositionThere) {
  test::temp_dir dir;
  const std::string path = dir.write_file("cut.bin", std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  auto file = platform_file::open_existing(path.c_str(), platform_file::access::read_write);
  ASSERT_TRUE(file);
  // Puts the position at 5, beyond the coming cut. Were it still there afterwards, the 9 would
  // land at offset 5 and leave a gap, instead of following the 2.
  ASSERT_TRUE(file->seek_to_end());
  ASSERT_TRUE(file->truncate_to(2));
  EXPECT_EQ(file->tell(), 2);
  const std::uint8_t byte = 9;
  EXPECT_EQ(file->write(&byte, 1), 1u);
  EXPECT_TRUE(file->close());
  EXPECT_EQ(test::read_file(path), (std::vector<std::uint8_t>{1, 2, 9}));
}

// Paths are UTF-8 everywhere; on Windows they are opened with the wide calls.
TEST(PlatformFile, OpensNamesInAnyScript) {
  test::temp_dir dir;
  const std::string path = dir.write_file("ゲーム.bin", std::vector<std::uint8_t>{5, 6});
  auto file = platform_file::open_existing(path.c_str(), platform_file::access::read_write);
  ASSERT_TRUE(file);
  std::uint8_t bytes[2] = {};
  EXPECT_EQ(file->read(bytes, 2), 2u);
  EXPECT_EQ(bytes[1], 6);
  EXPECT_TRUE(file->close());
  EXPECT_FALSE(platform_file::open_existing(dir.path("ディスク.bin").c_str(), platform_file::access::read_only));
  // A directory does open for reading, so callers that want bytes must rule it out themselves, as
  // read_entire_file does.
  EXPECT_TRUE(platform_file::open_existing(dir.root().string().c_str(), platform_file::access::read_only));
}

TEST(PlatformFile, ExtendingAddsZerosAndKeepsThePosition) {
  test::temp_dir dir;
  const std::string path = dir.write_file("grow.bin", std::vector<std::uint8_t>{7, 7});
  auto file = platform_file::open_existing(path.c_str(), platform_file::access::read_write);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->seek_to_end());
  ASSERT_EQ(file->extend_to(2, 5), platform_file::extend_result::extended);
  EXPECT_EQ(file->size(), 5);
  ASSERT_TRUE(file->close());
  EXPECT_EQ(test::read_file(path), (std::vector<std::uint8_t>{7, 7, 0, 0, 0}));
}

}  // namespace
}  // namespace vorlin
