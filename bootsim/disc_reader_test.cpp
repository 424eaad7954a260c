/*
 * Runs one set of boundary checks against the file reader and the memory reader, both holding the
 * bytes 0 to 99, so that the two cannot drift apart. Further tests cover a missing file and the
 * zeros behind a short memory disc.
 */
#include "bootsim/disc_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

std::vector<std::uint8_t> counting_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// Both readers must agree on what lies inside and what reaches past the end.
void check_reader(disc_reader& disc) {
  ASSERT_EQ(disc.size(), 100u);
  std::vector<std::uint8_t> buffer(10);
  ASSERT_TRUE(disc.read(90, buffer.data(), 10));
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{90, 91, 92, 93, 94, 95, 96, 97, 98, 99}));
  // An empty read exactly at the end succeeds, but one byte further on it fails.
  EXPECT_TRUE(disc.read(100, buffer.data(), 0));
  EXPECT_FALSE(disc.read(91, buffer.data(), 10));
  EXPECT_FALSE(disc.read(101, buffer.data(), 0));
  // The sum of offset and count wraps round to 1 here, so a check on the sum would accept it.
  EXPECT_FALSE(disc.read(~std::uint64_t{0}, buffer.data(), 2));
}

TEST(DiscReader, FileAndMemoryReadTheSame) {
  memory_disc_reader memory(counting_bytes(100));
  check_reader(memory);

  test::temp_dir dir;
  auto file = file_disc_reader::open(dir.write_file("disc.iso", counting_bytes(100)));
  ASSERT_TRUE(file);
  check_reader(*file);
}

TEST(DiscReader, MissingFileDoesNotOpen) {
  test::temp_dir dir;
  EXPECT_FALSE(file_disc_reader::open(dir.path("missing.iso")));
}

TEST(DiscReader, MemoryDiscDeclaredLongerReadsZerosBehindItsBytes) {
  memory_disc_reader disc(counting_bytes(4), 1'459'978'240);
  EXPECT_EQ(disc.size(), 1'459'978'240u);
  // The 0xEE fill shows that the reader itself writes the zeros.
  std::vector<std::uint8_t> buffer(6, 0xEE);
  ASSERT_TRUE(disc.read(2, buffer.data(), 6));
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{2, 3, 0, 0, 0, 0}));
  ASSERT_TRUE(disc.read(1'459'978'234, buffer.data(), 6));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(6, 0));
  EXPECT_FALSE(disc.read(1'459'978'235, buffer.data(), 6));
}

}  // namespace
}  // namespace vorlin
