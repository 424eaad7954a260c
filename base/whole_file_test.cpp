/*
 * Checks read_entire_file on full, empty, missing and unreadable paths, including the reason it
 * leaves in errno.
 */
#include "base/whole_file.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

TEST(WholeFile, ReadsEveryByte) {
  test::temp_dir dir;
  // More than 65536 bytes, so a length cut to 16 bits would show. The multiplier is odd, so the
  // pattern runs through all 256 byte values before it repeats.
  std::vector<std::uint8_t> content(70000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
  const std::string path = dir.write_file("data.bin", content);
  EXPECT_EQ(read_entire_file(path), content);
  // An empty file gives an empty vector, which is a success and differs from nullopt.
  EXPECT_EQ(read_entire_file(dir.write_file("empty.bin", std::vector<std::uint8_t>{})),
            std::vector<std::uint8_t>{});
}

TEST(WholeFile, WhatIsNoFileOfBytesIsRefusedWithTheReason) {
  test::temp_dir dir;
  // Cleared so that a value left by an earlier call cannot satisfy the check.
  errno = 0;
  EXPECT_EQ(read_entire_file(dir.path("missing.bin")), std::nullopt);
  EXPECT_EQ(errno, ENOENT);
  const std::string directory = dir.path("folder");
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  errno = 0;
  EXPECT_EQ(read_entire_file(directory), std::nullopt);
  EXPECT_EQ(errno, EISDIR);
}

#if !defined(_WIN32)
// No writer has the FIFO open: a stream opened on it would wait for one.
TEST(WholeFile, FifoIsRefusedWithoutBlocking) {
  test::temp_dir dir;
  const std::string path = dir.path("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(read_entire_file(path), std::nullopt);
}
#endif

}  // namespace
}  // namespace vorlin
