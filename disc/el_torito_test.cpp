// The El Torito decoders and encoders on bytes laid out by hand, so that a field read at
// the wrong offset or in the wrong byte order shows here, independent of the
// image builder.

#include "disc/el_torito.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace vorlin {
namespace {

using sector = std::array<std::uint8_t, iso_sector_size>;

// Every volume descriptor's first seven bytes: its type, "CD001", version 1.
sector descriptor_by_hand(std::uint8_t type) {
  sector bytes{};
  bytes[0] = type;
  std::memcpy(&bytes[1], "CD001", 5);
  bytes[6] = 1;
  return bytes;
}

// A boot record whose catalog lies at sector 0x12345678.
sector boot_record_by_hand() {
  sector bytes = descriptor_by_hand(0);
  std::memcpy(&bytes[7], "EL TORITO SPECIFICATION", 23);
  // Catalog pointer at the unaligned offset 0x47, least significant byte first.
  bytes[0x47] = 0x78;
  bytes[0x48] = 0x56;
  bytes[0x49] = 0x34;
  bytes[0x4A] = 0x12;
  return bytes;
}

TEST(ElTorito, BootRecordFields) {
  const sector bytes = boot_record_by_hand();
  const boot_record record = decode_boot_record(bytes);
  EXPECT_EQ(record.indicator, 0);
  EXPECT_EQ(record.standard_id, "CD001");  // five bytes with no zero behind them
  EXPECT_EQ(record.version, 1);
  EXPECT_EQ(record.system_id, "EL TORITO SPECIFICATION");
  EXPECT_TRUE(record.names_el_torito);
  EXPECT_EQ(record.catalog_sector, 0x12345678u);
  EXPECT_EQ(sector_offset(record.catalog_sector), std::int64_t{0x12345678} * 2048);
}

TEST(ElTorito, SystemIdentifierIsTheWholeFieldWhenItHasNoZero) {
  sector bytes{};
  std::memset(&bytes[7], 'A', 32);
  bytes[39] = 'B';  // the next field is never shown
  const boot_record record = decode_boot_record(bytes);
  EXPECT_EQ(record.system_id, std::string(32, 'A'));
  EXPECT_FALSE(record.names_el_torito);
}

TEST(ElTorito, IdentifierNeedsAZeroAtByte30) {
  sector bytes{};
  std::memcpy(&bytes[7], "EL TORITO SPECIFICATION", 23);
  bytes[30] = ' ';
  EXPECT_FALSE(decode_boot_record(bytes).names_el_torito);
  bytes[30] = 0;
  bytes[31] = 'X';  // bytes 31 to 38 are not examined
  EXPECT_TRUE(decode_boot_record(bytes).names_el_torito);
}

TEST(ElTorito, CatalogEntries) {
  sector bytes{};
  bytes[0x00] = 1;
  bytes[0x01] = 0xEF;
  std::memcpy(&bytes[0x04], "ABCDEFGHIJKLMNOPQRSTUVWX", 24);
  bytes[0x1C] = 0x34;
  bytes[0x1D] = 0x12;
  bytes[0x1E] = 0x55;
  bytes[0x1F] = 0xAA;
  bytes[0x20] = 0x88;
  bytes[0x21] = 2;
  bytes[0x22] = 0xC0;
  bytes[0x23] = 0x07;
  bytes[0x24] = 0x99;  // system type: not read
  bytes[0x26] = 0x0C;
  bytes[0x27] = 0x01;
  bytes[0x28] = 0x01;
  bytes[0x29] = 0x00;
  bytes[0x2A] = 0x10;
  bytes[0x2B] = 0x00;

  const validation_entry validation = decode_validation_entry(bytes);
  EXPECT_EQ(validation.header_id, 1);
  EXPECT_EQ(validation.platform_id, 0xEF);
  EXPECT_EQ(validation.id_string, "ABCDEFGHIJKLMNOPQRSTUVWX");  // stops at the field's end
  EXPECT_EQ(validation.checksum, 0x1234);
  EXPECT_TRUE(validation_keys_are_valid(validation));

  const default_entry entry = decode_default_entry(bytes);
  EXPECT_EQ(entry.boot_indicator, 0x88);
  EXPECT_EQ(entry.media_type, 2);
  EXPECT_EQ(entry.load_segment, 0x07C0);
  EXPECT_EQ(entry.sector_count, 0x010C);
  EXPECT_EQ(entry.load_rba, 0x00100001u);

  store_sector_count(bytes, 0xABCD);
  EXPECT_EQ(bytes[0x26], 0xCD);
  EXPECT_EQ(bytes[0x27], 0xAB);
  EXPECT_EQ(bytes[0x25], 0);
  EXPECT_EQ(bytes[0x28], 0x01);
}

TEST(ElTorito, ChecksumRuleAddsSixteenWordsModulo65536) {
  sector bytes{};
  bytes[0x00] = 1;
  bytes[0x1E] = 0x55;
  bytes[0x1F] = 0xAA;
  // Words: 0x0001 and 0xAA55; the checksum word makes the sum 0x10000.
  const std::uint16_t checksum = static_cast<std::uint16_t>(0x10000 - 0x0001 - 0xAA55);
  bytes[0x1C] = static_cast<std::uint8_t>(checksum);
  bytes[0x1D] = static_cast<std::uint8_t>(checksum >> 8);
  EXPECT_TRUE(validation_checksum_is_valid(bytes));
  // Bytes behind the validation entry are not part of the sum.
  bytes[0x20] = 0x88;
  EXPECT_TRUE(validation_checksum_is_valid(bytes));
  bytes[0x05] = 1;
  EXPECT_FALSE(validation_checksum_is_valid(bytes));
  // Two more words that add up to 0x10000 (0x0100 and 0xFF00) leave the sum
  // modulo 65,536 as it was.
  bytes[0x05] = 0;
  bytes[0x07] = 0x01;
  bytes[0x09] = 0xFF;
  EXPECT_TRUE(validation_checksum_is_valid(bytes));
}

// ---- The encoders, compared whole with sectors laid out by hand

TEST(ElTorito, BootRecordAndTerminatorAreWrittenWhole) {
  sector record{};
  encode_boot_record(record, 0x12345678);
  EXPECT_EQ(record, boot_record_by_hand());

  sector terminator{};
  encode_set_terminator(terminator);
  EXPECT_EQ(terminator, descriptor_by_hand(0xFF));
}

TEST(ElTorito, CatalogEntriesAreWrittenWhole) {
  sector catalog{};
  encode_validation_entry(catalog);
  default_entry entry;
  entry.boot_indicator = bootable_indicator;
  entry.media_type = no_emulation_media;
  entry.load_segment = 0x07C0;
  entry.sector_count = 0xABCD;
  entry.load_rba = 0x01020304;
  encode_default_entry(catalog, entry);

  sector expected{};
  expected[0x00] = 1;
  // Words 0x0001 and 0xAA55 and the checksum add up to 0x10000.
  expected[0x1C] = 0xAA;
  expected[0x1D] = 0x55;
  expected[0x1E] = 0x55;
  expected[0x1F] = 0xAA;
  expected[0x20] = 0x88;
  expected[0x22] = 0xC0;
  expected[0x23] = 0x07;
  expected[0x26] = 0xCD;
  expected[0x27] = 0xAB;
  expected[0x28] = 0x04;
  expected[0x29] = 0x03;
  expected[0x2A] = 0x02;
  expected[0x2B] = 0x01;
  EXPECT_EQ(catalog, expected);
}

// Written over bytes that are not zero, the entry's words still add up to 0:
// the old checksum word is not counted in its own sum, and the fields the
// encoder does not own stay as they were.
TEST(ElTorito, ValidationEntryOverOtherBytesStillAddsUpToZero) {
  sector catalog{};
  catalog[0x01] = 1;  // Power PC
  std::memcpy(&catalog[0x04], "MAKER", 5);
  catalog[0x1C] = 0x34;
  catalog[0x1D] = 0x12;
  catalog[0x40] = 0x99;
  encode_validation_entry(catalog);
  EXPECT_TRUE(validation_checksum_is_valid(catalog));
  const validation_entry entry = decode_validation_entry(catalog);
  EXPECT_EQ(entry.header_id, 1);
  EXPECT_EQ(entry.platform_id, 1);
  EXPECT_EQ(entry.id_string, "MAKER");
  EXPECT_TRUE(validation_keys_are_valid(entry));
  EXPECT_EQ(catalog[0x40], 0x99);
}

TEST(ElTorito, Names) {
  EXPECT_STREQ(platform_name(0), "Intel 80x86");
  EXPECT_STREQ(platform_name(1), "Power PC");
  EXPECT_STREQ(platform_name(2), "Macintosh");
  EXPECT_STREQ(platform_name(3), "Unknown");
  EXPECT_STREQ(platform_name(0xEF), "Unknown");
  EXPECT_STREQ(media_type_name(0), "No Emulation");
  EXPECT_STREQ(media_type_name(1), "1.2Mb Diskette");
  EXPECT_STREQ(media_type_name(2), "1.44Mb Diskette");
  EXPECT_STREQ(media_type_name(3), "2.88Mb Diskette");
  EXPECT_STREQ(media_type_name(4), "Hard Disk Image");
  EXPECT_STREQ(media_type_name(5), "Unknown");
  EXPECT_STREQ(media_type_name(0x84), "Unknown");  // the whole byte decides, not its low bits
}

}  // namespace
}  // namespace vorlin
