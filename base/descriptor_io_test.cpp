#include "base/descriptor_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using bytes = std::vector<std::uint8_t>;

bytes pattern(std::size_t count) {
  bytes out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return out;
}

// Bytes written at a position land there and nowhere else: the file grows
// with a hole before them, and reads at positions give them back.
TEST(DescriptorIo, WritesAndReadsWholeCountsAtTheirPositions) {
  test::temp_dir dir;
  const std::string path = dir.write_file("file.bin", bytes(16, 0xAA));
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const bytes data = pattern(300'000);
  ASSERT_TRUE(write_all_at(fd, 4096, data.data(), data.size()));
  ASSERT_TRUE(write_all_at(fd, 2, data.data(), 3));

  bytes back(data.size());
  EXPECT_TRUE(read_all_at(fd, 4096, back.data(), back.size()));
  EXPECT_EQ(back, data);
  bytes head(8);
  EXPECT_TRUE(read_all_at(fd, 0, head.data(), head.size()));
  EXPECT_EQ(head, (bytes{0xAA, 0xAA, data[0], data[1], data[2], 0xAA, 0xAA, 0xAA}));
  ::close(fd);
  EXPECT_EQ(test::read_file(path).size(), 4096 + data.size());
}

TEST(DescriptorIo, ShortOrFailedTransfersAreFailures) {
  test::temp_dir dir;
  const std::string path = dir.write_file("file.bin", pattern(100));
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  bytes into(50);
  // The end of the file comes first: no errno of its own.
  errno = 0;
  EXPECT_FALSE(read_all_at(fd, 60, into.data(), into.size()));
  EXPECT_EQ(errno, 0);
  // A descriptor open for reading only cannot be written.
  EXPECT_FALSE(write_all_at(fd, 0, into.data(), into.size()));
  EXPECT_EQ(errno, EBADF);
  ::close(fd);
  EXPECT_EQ(test::read_file(path), pattern(100));
}

}  // namespace
}  // namespace vorlin
