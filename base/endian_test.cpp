#include "base/endian.h"

#include <gtest/gtest.h>

#include <array>

namespace vorlin {
namespace {

TEST(Endian, LoadsReadTheDocumentedByteOrder) {
  // One byte more than the widest load, which leaves room for a four-byte load at offset 1.
  const std::array<std::uint8_t, 5> bytes{0x01, 0x02, 0x03, 0x04, 0x05};
  EXPECT_EQ(load_be16(bytes.data()), 0x0102u);
  EXPECT_EQ(load_le16(bytes.data()), 0x0201u);
  EXPECT_EQ(load_be24(bytes.data()), 0x010203u);
  EXPECT_EQ(load_be32(bytes.data()), 0x01020304u);
  EXPECT_EQ(load_le32(bytes.data()), 0x04030201u);
  // Unaligned: the catalog pointer of a boot record starts at byte 71.
  EXPECT_EQ(load_le32(bytes.data() + 1), 0x05040302u);
}

TEST(Endian, StoresAreTheInverseOfLoads) {
  std::array<std::uint8_t, 4> bytes{};
  store_be32(bytes.data(), 0xC2339F3Du);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xC2, 0x33, 0x9F, 0x3D}));
  store_le32(bytes.data(), 0xC2339F3Du);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x3D, 0x9F, 0x33, 0xC2}));
  store_le16(bytes.data(), 0xABCD);
  EXPECT_EQ(load_le16(bytes.data()), 0xABCDu);
  store_be16(bytes.data(), 0xABCD);
  EXPECT_EQ(load_be16(bytes.data()), 0xABCDu);
  // Only three bytes are written, and only the value's low 24 bits.
  bytes.fill(0xEE);
  store_be24(bytes.data(), 0xFF123456u);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x12, 0x34, 0x56, 0xEE}));
}

}  // namespace
}  // namespace vorlin
