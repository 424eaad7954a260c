// The checks for a program that is no longer on its disc, on segments built
// in code: where a run of zeros counts, and the whole warning for each.

#include "boot/zeroed_program.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlin {
namespace {

// The expected name "DS 02" shows the index, not the number, which is 9 for data. For text both
// are 1, so only the data cases would notice if the two were mixed up.
dol_segment segment(dol_segment_kind kind, std::uint32_t address, std::uint32_t length) {
  dol_segment s;
  s.kind = kind;
  s.index = kind == dol_segment_kind::text ? 1 : 2;
  s.number = kind == dol_segment_kind::text ? 1 : 9;
  s.address = address;
  s.length = length;
  return s;
}

// `length` bytes of a code-like pattern (no zero byte), with zeros over the
// given ranges.
std::vector<std::uint8_t> bytes_with_zeros(std::uint32_t length,
                                           std::vector<std::pair<std::uint32_t, std::uint32_t>> zeros) {
  std::vector<std::uint8_t> bytes(length);
  // The values go from 1 to 255 and start again: i = 254 gives 255 and i = 255 gives 1. With 256
  // in place of 255 the cast would turn every 256th byte into a zero.
  for (std::uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i % 255 + 1);
  // Each pair is a start and a count, not a start and an end. Nothing checks them against the
  // length, so a new case must keep start + count within its segment.
  for (const auto& [from, count] : zeros) std::fill_n(bytes.begin() + from, count, 0);
  return bytes;
}

constexpr auto text = dol_segment_kind::text;
constexpr auto data = dol_segment_kind::data;

// The rows stand on both sides of the limit, with 0x7FFF and 0x8000 zeros for text and for data.
// The row "two runs" has three ranges: the first is one byte too short, so it must be neither the
// run that is named nor part of the count.
TEST(ZeroedSegmentWarning, WholeTextForEachLayoutOfZeros) {
  const std::string lost = ": the program's bytes there were probably lost";
  const std::string gap = ": code has no gap of zeros that long, so the program's bytes there were probably lost";
  const struct {
    const char* name;
    dol_segment_kind kind;
    std::uint32_t length;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> zeros;
    std::optional<std::string> warning;
  } cases[] = {
      {"code with no zeros", text, 0x20000, {}, std::nullopt},
      {"a text segment of zeros", text, 0x20, {{0, 0x20}}, "TS 01 holds only zero bytes, 80100000 .. 80100020" + lost},
      {"a data segment of zeros", data, 0x34A40, {{0, 0x34A40}},
       "DS 02 holds only zero bytes, 80100000 .. 80134A40" + lost},
      {"a short text segment of zeros but its last byte", text, 0x100, {{0, 0xFF}}, std::nullopt},
      {"a run one byte short of 32 KiB", text, 0x20000, {{0x1000, 0x7FFF}}, std::nullopt},
      {"a run of 32 KiB", text, 0x20000, {{0x1000, 0x8000}},
       "TS 01 holds 32768 zero bytes in a row, 80101000 .. 80109000" + gap},
      {"a run at the segment's end", text, 0x20000, {{0x10000, 0x10000}},
       "TS 01 holds 65536 zero bytes in a row, 80110000 .. 80120000" + gap},
      {"a run at the segment's start", text, 0x20000, {{0, 0x9000}},
       "TS 01 holds 36864 zero bytes in a row, 80100000 .. 80109000" + gap},
      {"two runs", text, 0x40000, {{0x100, 0x7FFF}, {0x9000, 0x8000}, {0x20000, 0x9000}},
       "TS 01 holds 32768 zero bytes in a row, 80109000 .. 80111000, and 1 more such run" + gap},
      {"three runs", text, 0x40000, {{0x1000, 0x8000}, {0x10000, 0x8000}, {0x20000, 0x8000}},
       "TS 01 holds 32768 zero bytes in a row, 80101000 .. 80109000, and 2 more such runs" + gap},
      // Data may well hold long runs of zeros: only a segment of nothing
      // else counts, and only a long one; real programs have short ones.
      {"a data segment with a long run", data, 0x20000, {{0x1000, 0x10000}}, std::nullopt},
      {"a data segment of 32 KiB of zeros", data, 0x8000, {{0, 0x8000}},
       "DS 02 holds only zero bytes, 80100000 .. 80108000" + lost},
      {"a data segment of zeros one byte short of 32 KiB", data, 0x7FFF, {{0, 0x7FFF}}, std::nullopt},
      {"a 4-byte data segment of zeros", data, 4, {{0, 4}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = bytes_with_zeros(c.length, c.zeros);
    // The segment starts at 0x80100000 in each row, so a range {0x1000, 0x8000} is expected as
    // 80101000 .. 80109000, where the end is the first address after the run.
    EXPECT_EQ(zeroed_segment_warning(segment(c.kind, 0x80100000, c.length), bytes), c.warning);
  }
}

TEST(ZeroEntryInstruction, OnlyTheWordZero) {
  EXPECT_FALSE(zero_entry_instruction(0x80003100, 0x48000001));
  // Only the lowest bit is set here, so a check that looked at just the upper part of the word
  // would fail.
  EXPECT_FALSE(zero_entry_instruction(0x80003100, 0x00000001));
  const auto stop = zero_entry_instruction(0x80003100, 0);
  // This has to be an ASSERT: the lines below dereference `stop`, which must not happen when it is
  // empty.
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->fault, "the instruction at the entry point 80003100 is 00000000, which the processor cannot run");
  EXPECT_EQ(stop->reason,
            "it would start the program at 80003100 and stop at once, since the instruction there is 00000000, which "
            "the processor cannot run");
}

}  // namespace
}  // namespace vorlin
