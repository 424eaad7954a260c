/*
 * Feeds 256-byte headers to the DOL decoder and checks the decoded fields, the segment view, the
 * recognition rule and the file size worked out from them. Headers start as a dol_spec that the
 * fixture builder turns into bytes, which decode hands to dol_header_decode; one test writes its
 * bytes by hand instead, and the empty-segment test fills dol_segment directly, with no header at
 * all. The tests share no state, so each can run alone and in any order.
 */
#include "disc/dol_header.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/dol_builder.h"

namespace vorlin {
namespace {

// The span has a fixed extent, so its length must be exactly 256 and the builder has to supply at
// least that many bytes. The returned header holds its words by value and outlives the local
// buffer.
dol_header decode(const test::dol_spec& spec) {
  const auto bytes = test::build_dol_header(spec);
  return dol_header_decode(std::span<const std::uint8_t, dol_header_size>(bytes.data(), 256));
}

TEST(DolHeader, DecodesEveryTableFromBigEndianWords) {
  test::dol_spec spec;
  // The first and last slot of each kind are filled, so a table split at the wrong entry shows up.
  // The small values all differ, so a swap of the offset, address and length tables does too.
  spec.segments = {test::text_segment(0, 0x100, 0x80003100, 0x40),
                   test::text_segment(6, 0x11, 0x22, 0x33),
                   test::data_segment(0, 0x140, 0x80010000, 0x20),
                   test::data_segment(10, 0x44, 0x55, 0x66)};
  spec.bss_address = 0x80020000;
  spec.bss_length = 0x1234;
  spec.entry_point = 0x80003104;
  const dol_header header = decode(spec);
  EXPECT_EQ(header.text_offset[0], 256u);
  EXPECT_EQ(header.text_address[0], 0x80003100u);
  EXPECT_EQ(header.text_length[0], 0x40u);
  EXPECT_EQ(header.text_offset[6], 0x11u);
  EXPECT_EQ(header.data_offset[0], 0x140u);
  EXPECT_EQ(header.data_address[10], 0x55u);
  EXPECT_EQ(header.data_length[10], 0x66u);
  EXPECT_EQ(header.bss_address, 0x80020000u);
  EXPECT_EQ(header.bss_length, 0x1234u);
  EXPECT_EQ(header.entry_point, 0x80003104u);

  // Number 17 is the last data segment: 17 less the 7 text entries gives index 10.
  const dol_segment last = dol_segment_at(header, 17);
  EXPECT_EQ(last.kind, dol_segment_kind::data);
  EXPECT_EQ(last.index, 10);
  EXPECT_EQ(last.number, 17);
  EXPECT_EQ(last.offset, 0x44u);
  EXPECT_EQ(last.address, 0x55u);
  EXPECT_EQ(last.length, 0x66u);
  // Number 6 is the last one still counted as text; 7 would be data segment 0.
  const dol_segment seventh_text = dol_segment_at(header, 6);
  EXPECT_EQ(seventh_text.kind, dol_segment_kind::text);
  EXPECT_EQ(seventh_text.index, 6);
  EXPECT_EQ(seventh_text.offset, 0x11u);
}

// Bytes laid down by hand, so that the byte order and the table positions are
// checked against the file format itself rather than against the fixture
// builder, which shares the decoder's view of both.
TEST(DolHeader, DecodesStoredBytesMostSignificantFirst) {
  std::array<std::uint8_t, 256> bytes{};
  const auto put = [&](std::size_t at, std::array<std::uint8_t, 4> word) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = word[i];
  };
  put(0x00, {0x00, 0x00, 0x01, 0x00});  // text segment 0 offset
  // The 7 text words take 28 bytes, so the data part of each table starts 0x1C behind the table:
  // here 0x00 + 0x1C, and 0x48 + 0x1C = 0x64 for the addresses.
  put(0x1C, {0x00, 0x00, 0x02, 0x40});  // data segment 0 offset
  put(0x64, {0x80, 0x01, 0x02, 0x03});  // data segment 0 address
  // Entry 17 of the length table: 0x90 + 17 * 4 = 0xD4.
  put(0xD4, {0x12, 0x34, 0x56, 0x78});  // data segment 10 length
  put(0xD8, {0x80, 0x40, 0x00, 0x00});  // BSS address
  put(0xE0, {0x80, 0x00, 0x31, 0x00});  // entry point
  const dol_header header = dol_header_decode(bytes);
  EXPECT_EQ(header.text_offset[0], 256u);
  EXPECT_EQ(header.data_offset[0], 0x240u);
  EXPECT_EQ(header.data_address[0], 0x80010203u);
  EXPECT_EQ(header.data_length[10], 0x12345678u);
  EXPECT_EQ(header.bss_address, 0x80400000u);
  EXPECT_EQ(header.bss_length, 0u);
  EXPECT_EQ(header.entry_point, 0x80003100u);
  EXPECT_TRUE(dol_header_is_recognised(header));
  EXPECT_EQ(dol_total_size(header), 0x12345678u);  // data segment 10, at offset 0
}

TEST(DolHeader, TrailingBytesChangeNothingThatIsRead) {
  auto bytes = test::build_dol_header(test::laid_out_dol({test::text_segment(0, 0, 0x80003100, 64)}));
  const auto plain = dol_header_decode(std::span<const std::uint8_t, 256>(bytes.data(), 256));
  // These 28 bytes are the seven words of `rest`.
  for (std::size_t i = 0xE4; i < 256; ++i) bytes[i] = 0xFF;
  const auto noisy = dol_header_decode(std::span<const std::uint8_t, 256>(bytes.data(), 256));
  EXPECT_EQ(dol_total_size(plain), dol_total_size(noisy));
  EXPECT_EQ(dol_header_is_recognised(plain), dol_header_is_recognised(noisy));
  // The last word, bytes 0xFC to 0xFF, proves that the changed bytes did reach the decoder, so the
  // equal results above mean something.
  EXPECT_EQ(noisy.rest[6], 0xFFFFFFFFu);
}

TEST(DolHeader, EmptySegmentRule) {
  struct row {
    std::uint32_t offset, address, length;
    bool empty;
  };
  // In the third row 0x100 + 0x7FFFFF00 is 0x80000000, and adding the length 0x80000000 wraps to
  // 0. The second row sums to 0x80003200, so a length of zero alone does not make a segment empty.
  const row rows[] = {
      {0, 0, 0, true},
      {256, 0x80003100, 0, false},         // no bytes, yet not empty
      {0x100, 0x7FFFFF00, 0x80000000, true},  // adds up to exactly 2^32
      {0, 0, 1, false},
  };
  for (const auto& r : rows) {
    // Kind, index and number keep their defaults, since the rule looks at the three words only.
    dol_segment segment;
    segment.offset = r.offset;
    segment.address = r.address;
    segment.length = r.length;
    EXPECT_EQ(dol_segment_is_empty(segment), r.empty) << r.offset << " " << r.address;
  }
}

TEST(DolHeader, RecognisedOnlyWithTextZeroBehindTheHeader) {
  // Address and length are zero here, so the offset of 256 alone has to be enough.
  EXPECT_TRUE(dol_header_is_recognised(decode(test::dol_of({test::text_segment(0, 256, 0, 0)}))));
  EXPECT_FALSE(dol_header_is_recognised(decode(test::dol_spec())));
  EXPECT_FALSE(dol_header_is_recognised(decode(test::dol_of({test::text_segment(0, 0x120, 0, 0)}))));
}

// The size is where the furthest file bytes end, not 256 plus the lengths:
// linkers pad segments and leave gaps, and nothing stops two from overlapping.
TEST(DolHeader, TotalSizeIsTheFurthestSegmentEnd) {
  using test::data_segment;
  using test::text_segment;
  struct row {
    const char* name;
    test::dol_spec spec;
    std::uint64_t size;
  };
  // Where two segments compete, the larger end wins: with data stored first, text ends at 0x220
  // and data at 0x140. In the row that is empty by its words, 0x120 + 0xFFFFFEC0 + 0x20 wraps to
  // 0, yet its bytes still end at 0x140. In the last row a 32-bit sum would give 0x100 and leave
  // text's end, 0x120, as the answer.
  const row rows[] = {
      {"no segments", test::dol_spec(), 256},
      {"text 0 of 64 bytes", test::dol_of({text_segment(0, 256, 0x80003100, 64)}), 320},
      {"laid out one behind the other",
       test::laid_out_dol({text_segment(0, 0, 0x80003100, 0xE00), data_segment(0, 0, 0x80004000, 0x100)}),
       0x1000},
      {"32-byte gap between text and data",
       test::dol_of({text_segment(0, 0x100, 0x80003100, 0x20), data_segment(0, 0x140, 0x80004000, 0x20)}),
       0x160},
      {"data stored before text",
       test::dol_of({text_segment(0, 0x200, 0x80003100, 0x20), data_segment(0, 0x100, 0x80004000, 0x40)}),
       0x220},
      {"overlapping segments",
       test::dol_of({text_segment(0, 0x100, 0x80003100, 0x40), data_segment(0, 0x100, 0x80004000, 0x20)}),
       0x140},
      {"a length-0 segment far out has no bytes",
       test::dol_of({text_segment(0, 0x100, 0x80003100, 0x20), data_segment(3, 0x7FFFFFE0, 0x80004000, 0)}),
       0x120},
      {"a segment empty by its words still has bytes",
       test::dol_of({text_segment(0, 0x100, 0x80003100, 0x20), text_segment(1, 0x120, 0xFFFFFEC0, 0x20)}),
       0x140},
      {"offset plus length past 4 GiB is not wrapped",
       test::dol_of({text_segment(0, 0x100, 0, 0x20), data_segment(10, 0xFFFFFF00, 0, 0x200)}),
       0x100000100},
  };
  for (const row& r : rows) EXPECT_EQ(dol_total_size(decode(r.spec)), r.size) << r.name;
}

}  // namespace
}  // namespace vorlin
