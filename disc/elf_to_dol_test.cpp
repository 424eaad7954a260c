// The ELF to DOL converter on ELF files built in code: each conversion rule
// and each ELF that it refuses, with its message.

#include "disc/elf_to_dol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/endian.h"
#include "tests/support/dol_builder.h"
#include "tests/support/elf_builder.h"

namespace vorlin {
namespace {

using test::data_segment;
using test::dol_of;
using test::text_segment;
using test::bss_program;
using test::build_elf;
using test::data_program;
using test::elf_program;
using test::elf_spec;
using test::pattern;
using test::pf_rx;
using test::pt_load;
using test::pt_note;
using test::simple_program;
using test::text_program;

// Copies the half-open range from offset to offset + count. Nothing clamps it, so offset + count
// must not exceed the file's size; the tests assert the DOL's size before they cut pieces out of
// it.
std::vector<std::uint8_t> bytes_at(const std::vector<std::uint8_t>& file, std::size_t offset,
                                   std::size_t count) {
  return {file.begin() + static_cast<std::ptrdiff_t>(offset),
          file.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

// The minimum keeps a short or empty DOL from being read past its end: it then gives fewer than
// 256 bytes, and the comparison with a full header fails cleanly.
std::vector<std::uint8_t> header_of(const std::vector<std::uint8_t>& dol) {
  return bytes_at(dol, 0, std::min<std::size_t>(256, dol.size()));
}

// ---- Conversions

// Text first, then a gap of 32 zero bytes, then data: the layout of the
// homebrew toolchain's converter.
TEST(ElfToDol, TextAndDataBecomeSegmentsPaddedTo32AndBssFollowsFromTheMemorySize) {
  elf_spec spec;
  // The 0x44 code bytes round up to 0x60 ((68 + 31) / 32 * 32 = 96). The data segment has 0x120
  // bytes of memory for 0x20 bytes in the file, so 0x100 bytes of BSS start at 0x80004020.
  spec.programs = {text_program(0x80003100, 0x44), data_program(0x80004000, 0x20, 0x120)};
  const auto result = elf_to_dol(build_elf(spec));
  // A refusal returns an empty DOL, so this has to stop the test before later lines index into it.
  ASSERT_EQ(result.error, "");

  // The text ends at 0x100 + 0x60 = 0x160, and the gap of 0x20 puts the data at 0x180. The lengths
  // in the header are the padded ones, not the ELF's file sizes.
  test::dol_spec expected = dol_of({text_segment(0, 0x100, 0x80003100, 0x60),
                                    data_segment(0, 0x180, 0x80004000, 0x20)});
  expected.bss_address = 0x80004020;
  expected.bss_length = 0x100;
  expected.entry_point = 0x80003100;
  EXPECT_EQ(header_of(result.dol), test::build_dol_header(expected));
  ASSERT_EQ(result.dol.size(), 0x1A0u);
  EXPECT_EQ(bytes_at(result.dol, 0x100, 0x44), spec.programs[0].bytes);
  // These 0x3C zeros are two things in a row: 0x1C bytes of padding up to 0x160, then the gap of
  // 0x20 up to 0x180.
  EXPECT_EQ(bytes_at(result.dol, 0x144, 0x3C), std::vector<std::uint8_t>(0x3C, 0));
  EXPECT_EQ(bytes_at(result.dol, 0x180, 0x20), spec.programs[1].bytes);
}

TEST(ElfToDol, SegmentsKeepProgramHeaderOrderWithinTheirKindAndOtherHeadersAreIgnored) {
  elf_spec spec;
  // The data segment comes first in the table and lowest in memory, and the two text segments
  // stand in descending order of address. Sorting by address, or placing both kinds in one run,
  // would therefore give another layout than the one expected below. Two text segments fit the
  // seven places, so no joining, and no sort, takes place.
  spec.programs = {data_program(0x80003100, 0x40, 0, 0xA0),
                   {pt_note, 4, 0, pattern(8, 0), 0},
                   text_program(0x80010000, 0x20, 0x20),
                   text_program(0x80008000, 0x40, 0x30)};
  spec.entry = 0x80008010;  // inside the second text segment
  const auto result = elf_to_dol(build_elf(spec));
  ASSERT_EQ(result.error, "");

  // The offsets add up as 0x100 + 0x20 = 0x120 for the second text segment, 0x120 + 0x40 = 0x160
  // for its end, and 0x180 for the data behind the gap.
  test::dol_spec expected = dol_of({text_segment(0, 0x100, 0x80010000, 0x20),
                                    text_segment(1, 0x120, 0x80008000, 0x40),
                                    data_segment(0, 0x180, 0x80003100, 0x40)});
  expected.entry_point = 0x80008010;
  EXPECT_EQ(header_of(result.dol), test::build_dol_header(expected));
  ASSERT_EQ(result.dol.size(), 0x1C0u);
  EXPECT_EQ(bytes_at(result.dol, 0x100, 0x20), spec.programs[2].bytes);
  EXPECT_EQ(bytes_at(result.dol, 0x120, 0x40), spec.programs[3].bytes);
  EXPECT_EQ(bytes_at(result.dol, 0x180, 0x40), spec.programs[0].bytes);
}

TEST(ElfToDol, BssOnlySegmentsAddNoDolSegmentAndAdjacentBssPartsJoin) {
  struct bss_case {
    const char* name;
    std::vector<elf_program> programs;
    std::uint32_t bss_address;
    std::uint32_t bss_length;
    std::size_t dol_size;
  };
  // The sizes show that BSS takes no room in the file: 0x100 + 0x20 text + 0x20 gap + 0x20 data =
  // 0x160. The last case has no data segment, hence no gap, and ends at 0x120. In the second case
  // the areas 0x80004020 to 0x80004040 and 0x80004040 to 0x80004140 touch, so they count as one of
  // 0x120 bytes.
  const std::vector<bss_case> cases = {
      {"BSS in a segment of its own",
       {text_program(0x80003100, 0x20), data_program(0x80004000, 0x20),
        bss_program(0x80004020, 0x200)},
       0x80004020, 0x200, 0x160},
      {"a data segment's BSS running on into a BSS segment",
       {text_program(0x80003100, 0x20), data_program(0x80004000, 0x20, 0x40),
        bss_program(0x80004040, 0x100)},
       0x80004020, 0x120, 0x160},
      {"BSS behind the code", {{pt_load, pf_rx, 0x80003100, pattern(0x20, 1), 0x60}},
       0x80003120, 0x40, 0x120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    elf_spec spec;
    spec.programs = c.programs;
    const auto result = elf_to_dol(build_elf(spec));
    ASSERT_EQ(result.error, "");
    // The header offsets here are plain numbers, not the converter's constants, so a wrong
    // constant there makes the test fail.
    EXPECT_EQ(load_be32(&result.dol[0xD8]), c.bss_address);
    EXPECT_EQ(load_be32(&result.dol[0xDC]), c.bss_length);
    EXPECT_EQ(result.dol.size(), c.dol_size);
  }
}

TEST(ElfToDol, SevenTextAndElevenDataSegmentsFillTheHeader) {
  elf_spec spec;
  // Steps of 0x100 between segments of 0x20 bytes leave gaps, so none could be joined; the test
  // passes only if exactly 7 and 11 segments are accepted as they are.
  for (std::uint32_t i = 0; i < 7; ++i) spec.programs.push_back(text_program(0x80100000 + 0x100 * i, 0x20));
  for (std::uint32_t i = 0; i < 11; ++i) spec.programs.push_back(data_program(0x80200000 + 0x100 * i, 0x20));
  spec.entry = 0x80100000;
  const auto result = elf_to_dol(build_elf(spec));
  ASSERT_EQ(result.error, "");
  // That is 256 for the header, 18 segments of 32 bytes and one gap: 256 + 576 + 32 = 864.
  ASSERT_EQ(result.dol.size(), 256u + 18 * 0x20 + 0x20);
  for (std::uint32_t k = 0; k < 18; ++k) {
    SCOPED_TRACE(k);
    // The three tables hold 18 entries of 4 bytes each and lie one behind the other, at 0, 0x48
    // and 0x90. Entries 0 to 6 are text and 7 to 17 data, so the gap shifts the offsets from entry
    // 7 on: 0x100 + 0xE0 + 0x20 = 0x200.
    EXPECT_EQ(load_be32(&result.dol[4 * k]), 256 + 0x20 * k + (k < 7 ? 0 : 0x20));
    EXPECT_EQ(load_be32(&result.dol[0x48 + 4 * k]),
              k < 7 ? 0x80100000 + 0x100 * k : 0x80200000 + 0x100 * (k - 7));
    EXPECT_EQ(load_be32(&result.dol[0x90 + 4 * k]), 0x20u);
  }
}

// Linkers load the file header and the program headers too, in a segment of
// their own or in front of the code; those bytes are not the program's, and
// the DOL is the one the same program gives without them.
TEST(ElfToDol, OnlyTheBytesOfAllocatedSectionsBecomeTheProgram) {
  struct header_case {
    const char* name;
    std::vector<elf_program> programs;
  };
  // No program bytes of its own, only 0x100 bytes of room for headers below 0x80000100, so the
  // segment covers 0x80000000 to 0x80000100. No section's bytes lie in it, so program_part skips
  // its whole file size, nothing remains, and the segment is dropped.
  elf_program headers_alone = bss_program(0x80000100, 0);
  headers_alone.flags = 4;  // read only
  headers_alone.header_room = 0x100;
  // With this room the segment starts at 0x80000000 and the code still lies at 0x80003100. That
  // address is a multiple of 32, so program_part skips exactly 0x3100 bytes and leaves the 0x44 of
  // code.
  elf_program code_behind_headers = text_program(0x80003100, 0x44);
  code_behind_headers.header_room = 0x3100;
  const std::vector<header_case> cases = {
      {"the headers in a read-only segment of their own at the bottom of memory",
       {headers_alone, text_program(0x80003100, 0x44), data_program(0x80004000, 0x20, 0x120)}},
      {"the headers in front of the code, in its segment",
       {code_behind_headers, data_program(0x80004000, 0x20, 0x120)}},
  };
  // The reference has no headers in its segments and leaves with_sections at its default.
  elf_spec plain;
  plain.programs = {text_program(0x80003100, 0x44), data_program(0x80004000, 0x20, 0x120)};
  const auto expected = elf_to_dol(build_elf(plain));
  ASSERT_EQ(expected.error, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    elf_spec spec;
    spec.programs = c.programs;
    // Needed for both cases: without a section header table program_part returns each segment
    // whole, and the header bytes would end up in the DOL.
    spec.with_sections = true;
    const auto result = elf_to_dol(build_elf(spec));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.dol, expected.dol);
  }
}

// A first section that starts inside a 32-byte block: the DOL segment starts
// at that block, with the header bytes in front of the section that share it.
TEST(ElfToDol, AProgramStartingInsideABlockKeepsTheRestOfThatBlock) {
  // The segment starts at 0x80003000 and its section at 0x80003110. Rounding down to a block gives
  // 0x80003100, so 0x100 bytes are skipped and 0x40 stay: 0x10 of headers and 0x30 of code.
  // Without the rounding, check_alignment would refuse the address 0x80003110.
  elf_program code = text_program(0x80003110, 0x30);
  code.header_room = 0x110;
  elf_spec spec;
  spec.programs = {code};
  spec.entry = 0x80003110;
  spec.with_sections = true;
  const auto elf = build_elf(spec);
  const auto result = elf_to_dol(elf);
  ASSERT_EQ(result.error, "");

  test::dol_spec expected = dol_of({text_segment(0, 0x100, 0x80003100, 0x40)});
  expected.entry_point = 0x80003110;
  EXPECT_EQ(header_of(result.dol), test::build_dol_header(expected));
  ASSERT_EQ(result.dol.size(), 0x140u);
  // The segment begins at file offset 0, so the 0x100 skipped bytes make the kept part start at
  // offset 0x100 of the ELF, which happens to equal its offset in the DOL.
  EXPECT_EQ(bytes_at(result.dol, 0x100, 0x40), bytes_at(elf, 0x100, 0x40));
}

// Without section headers nothing tells the headers from the program: every
// file byte of a segment is kept, as before.
TEST(ElfToDol, WithoutSectionHeadersEveryFileByteOfASegmentIsKept) {
  elf_program headers_alone = bss_program(0x80000100, 0);
  // The value 4 lacks the execute bit, so the converter counts this segment as data and places it
  // behind the text, although its program header comes first.
  headers_alone.flags = 4;
  headers_alone.header_room = 0x100;
  elf_spec spec;
  spec.programs = {headers_alone, text_program(0x80003100, 0x44)};
  const auto elf = build_elf(spec);
  const auto result = elf_to_dol(elf);
  ASSERT_EQ(result.error, "");
  test::dol_spec expected = dol_of({text_segment(0, 0x100, 0x80003100, 0x60),
                                    data_segment(0, 0x180, 0x80000000, 0x100)});
  expected.entry_point = 0x80003100;
  EXPECT_EQ(header_of(result.dol), test::build_dol_header(expected));
  EXPECT_EQ(bytes_at(result.dol, 0x180, 0x100), bytes_at(elf, 0, 0x100));
}

// More segments of a kind than a DOL has places: those end to end in memory
// become one DOL segment, in the order of their addresses, holding the same
// bytes at the same places; a gap is never filled.
TEST(ElfToDol, TooManySegmentsOfAKindAreJoinedWhereTheyLieEndToEnd) {
  // The simple program brings one text segment, and the seven added below make eight, one more
  // than the DOL has places for. Only then does fit_places sort and join; the single data segment
  // is handled apart from them.
  elf_spec spec = simple_program();
  std::vector<std::uint8_t> joined;
  for (std::uint32_t i = 7; i >= 1; --i) {  // in descending order, to show the sort
    spec.programs.push_back(text_program(0x80100000 + 0x20 * i, i == 7 ? 0x14 : 0x20,
                                         static_cast<std::uint8_t>(i)));
  }
  // Builds the expected bytes in ascending order of address, each part filled up with zeros to
  // 0x20. Only the last part, at 0x801000E0, is short, with 0x14 bytes.
  for (std::uint32_t i = 1; i <= 7; ++i) {
    auto bytes = pattern(i == 7 ? 0x14 : 0x20, static_cast<std::uint8_t>(i));
    bytes.resize(0x20, 0);
    joined.insert(joined.end(), bytes.begin(), bytes.end());
  }
  const auto result = elf_to_dol(build_elf(spec));
  ASSERT_EQ(result.error, "");

  // Seven parts of 0x20 make one segment of 0xE0 from 0x80100020 on. The simple program's code at
  // 0x80003100 touches none of them and stays a segment of its own, so eight become two. The text
  // ends at 0x220 and the data starts at 0x240.
  test::dol_spec expected = dol_of({text_segment(0, 0x100, 0x80003100, 0x40),
                                    text_segment(1, 0x140, 0x80100020, 0xE0),
                                    data_segment(0, 0x240, 0x80004000, 0x20)});
  expected.bss_address = 0x80004020;
  expected.bss_length = 0x20;
  expected.entry_point = 0x80003100;
  EXPECT_EQ(header_of(result.dol), test::build_dol_header(expected));
  ASSERT_EQ(result.dol.size(), 0x260u);
  EXPECT_EQ(bytes_at(result.dol, 0x100, 0x40), spec.programs[0].bytes);
  EXPECT_EQ(bytes_at(result.dol, 0x140, 0xE0), joined);
}

// ---- Refusals: each with its whole message

struct refusal_case {
  const char* name;
  // A function rather than the bytes, so that each ELF is built inside the loop, under the trace
  // that names its case.
  std::function<std::vector<std::uint8_t>()> elf;
  std::string message;
};


// Changes the description before the file is built. Cases that need a cut-off file or a damaged
// field alter the finished bytes instead.
std::vector<std::uint8_t> simple_with(const std::function<void(elf_spec&)>& change) {
  elf_spec spec = simple_program();
  change(spec);
  return build_elf(spec);
}

// The converter stops at its first fault, so each ELF has to pass every check that plan makes
// before the one it is meant for. Moving a check inside plan can change which message a case gets.
TEST(ElfToDol, RefusesWhatADolCannotHold) {
  const std::vector<refusal_case> cases = {
      {"too short for an ELF header", [] { return std::vector<std::uint8_t>(40, 0); },
       "not an ELF file"},
      {"wrong magic",
       [] {
         auto elf = build_elf(simple_program());
         elf[1] = 'X';
         return elf;
       },
       "not an ELF file"},
      {"64-bit", [] { return simple_with([](elf_spec& s) { s.elf_class = 2; }); },
       "not a 32-bit ELF file"},
      {"little-endian", [] { return simple_with([](elf_spec& s) { s.byte_order = 1; }); },
       "not a big-endian ELF file"},
      {"x86-64", [] { return simple_with([](elf_spec& s) { s.machine = 62; }); },
       "not a PowerPC ELF file (machine 62)"},
      {"relocatable object", [] { return simple_with([](elf_spec& s) { s.type = 1; }); },
       "not an executable ELF file (type 1)"},
      {"program header table cut off",
       [] {
         auto elf = build_elf(simple_program());
         // Two program headers need 52 + 64 = 116 bytes; 92 bytes keep the ELF header whole and
         // cut the second entry.
         elf.resize(52 + 40);
         return elf;
       },
       "program header table lies outside the file"},
      {"segment bytes cut off",
       [] {
         auto elf = build_elf(simple_program());
         elf.resize(elf.size() - 1);
         return elf;
       },
       "program header 1: its file bytes lie outside the file"},
      {"memory size below file size",
       [] {
         auto elf = build_elf(simple_program());
         // The offset is the ELF header (52), the first program header (32) and the memory size
         // field (20) of the second.
         store_be32(&elf[52 + 32 + 20], 0x10);
         return elf;
       },
       "program header 1: memory size 0x10 is smaller than file size 0x20"},
      {"no memory for the file bytes",
       [] {
         auto elf = build_elf(simple_program());
         // A segment is passed over only when both its sizes are 0, so a zero memory size with
         // file bytes still reaches check_segment.
         store_be32(&elf[52 + 32 + 20], 0);
         return elf;
       },
       "program header 1: memory size 0x0 is smaller than file size 0x20"},
      {"unaligned address",
       [] { return simple_with([](elf_spec& s) { s.programs[1].address = 0x80004010; }); },
       "program header 1: address 0x80004010 is not a multiple of 32"},
      {"wraps the address space",
       [] {
         return simple_with([](elf_spec& s) {
           // The 0x20 file bytes alone would end exactly at 0x100000000, which is allowed. The
           // memory size of 0x40 takes the end to 0x100000020, a sum that check_segment sees
           // because memory_end counts in 64 bits.
           s.programs[1].address = 0xFFFFFFE0;
           s.programs[1].memory_size = 0x40;
         });
       },
       "program header 1: ends beyond the 32-bit address space"},
      {"dynamic linking",
       [] {
         // Type 3 is the interpreter header. It is refused by its type alone, before any check of
         // its sizes or address.
         return simple_with([](elf_spec& s) { s.programs.push_back({3, 4, 0, pattern(16, 0), 0}); });
       },
       "program header 2: the program needs dynamic linking, which a DOL cannot hold"},
      {"padding runs into the next segment",
       [] {
         return simple_with([](elf_spec& s) {
           s.programs[0].bytes.resize(0x41);  // padded to 0x60, up to 0x80003160
           s.programs[1].address = 0x80003140;
         });
       },
       "program headers 0 and 1 overlap in memory"},
      {"BSS over another segment",
       [] {
         // The code's memory now reaches 0x80003100 + 0x1000 = 0x80004100, past the start of the
         // data at 0x80004000.
         return simple_with([](elf_spec& s) { s.programs[0].memory_size = 0x1000; });
       },
       "program headers 0 and 1 overlap in memory"},
      {"two separate BSS areas",
       [] {
         return simple_with([](elf_spec& s) { s.programs.push_back(bss_program(0x80005000, 0x100)); });
       },
       "more than one BSS area (at 0x80004020 and 0x80005000); a DOL holds one"},
      {"eight executable segments",
       [] {
         return simple_with([](elf_spec& s) {
           for (std::uint32_t i = 1; i < 8; ++i)
             s.programs.push_back(text_program(0x80100000 + 0x100 * i, 0x20));
         });
       },
       "8 executable segments, no two of them end to end in memory, to be joined; a DOL holds at most 7 "
       "text segments"},
      {"eleven executable segments, two joined and two kept apart by a BSS",
       [] {
         return simple_with([](elf_spec& s) {
           for (std::uint32_t i = 1; i < 8; ++i)
             s.programs.push_back(text_program(0x80100000 + 0x100 * i, 0x20));
           // This segment's BSS ends at 0x80100780, where the next one begins, but its padded file
           // bytes end at 0x80100760, so the two are not joined. The last two do meet, at
           // 0x801007A0, which turns 11 into 10. The extra BSS would be refused too, but
           // fit_places runs before find_bss.
           s.programs.push_back(text_program(0x80100740, 0x20));
           s.programs.back().memory_size = 0x40;
           s.programs.push_back(text_program(0x80100780, 0x20));
           s.programs.push_back(text_program(0x801007A0, 0x20));
         });
       },
       "11 executable segments, 10 once those end to end in memory are joined; a DOL holds at most 7 "
       "text segments"},
      {"twelve data segments",
       [] {
         return simple_with([](elf_spec& s) {
           for (std::uint32_t i = 1; i < 12; ++i)
             s.programs.push_back(data_program(0x80100000 + 0x100 * i, 0x20));
         });
       },
       "12 data segments, no two of them end to end in memory, to be joined; a DOL holds at most 11 data "
       "segments"},
      {"section header table cut off",
       [] {
         auto elf = simple_with([](elf_spec& s) { s.with_sections = true; });
         // The section header table is the last thing in this file, so one missing byte cuts it.
         // It is checked before any segment is.
         elf.resize(elf.size() - 1);
         return elf;
       },
       "section header table lies outside the file"},
      {"nothing to load",
       [] { return simple_with([](elf_spec& s) { s.programs = {bss_program(0x80004000, 0x100)}; }); },
       "no loadable segment with file contents"},
      {"entry point in data",
       [] { return simple_with([](elf_spec& s) { s.entry = 0x80004000; }); },
       "entry point 0x80004000 lies in no executable segment"},
      {"entry point just behind the code",
       [] { return simple_with([](elf_spec& s) { s.entry = 0x80003140; }); },
       "entry point 0x80003140 lies in no executable segment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = elf_to_dol(c.elf());
    EXPECT_EQ(result.error, c.message);
    EXPECT_TRUE(result.dol.empty());
  }
}

// A reader asks for what the conversion reads, step by step, and no more:
// the header, then the program header table, then the segments' bytes; a
// trailer behind them (debug sections) is never asked for.
TEST(ElfBytesNeeded, GrowsFromTheHeaderToTheSegmentsAndStopsThere) {
  const std::vector<std::uint8_t> bare = build_elf(simple_program());
  std::vector<std::uint8_t> with_trailer = bare;
  with_trailer.resize(bare.size() + 5000, 0xDB);
  // The builder puts the table of 32-byte entries right behind the 52-byte header.
  const std::uint64_t table_end = 52 + 32 * simple_program().programs.size();
  struct step_case {
    const char* name;
    std::size_t given;
    std::uint64_t needed;
  };
  // Each answer is the next step's input: 52, then 52 + 2 * 32 = 116, then the end of the last
  // segment, where the answer stays the same and a reader can stop. With only the header given,
  // the table is out of reach and the function returns its end without reading entries.
  const step_case steps[] = {
      {"nothing yet", 0, 52},
      {"part of the header", 10, 52},
      {"the header", 52, table_end},
      {"the table", table_end, bare.size()},
      {"the segments", bare.size(), bare.size()},
      {"the whole file with its trailer", with_trailer.size(), bare.size()},
  };
  for (const step_case& c : steps)
    EXPECT_EQ(elf_bytes_needed(std::span(with_trailer).first(c.given)), c.needed) << c.name;
  EXPECT_EQ(elf_to_dol(std::span(with_trailer).first(bare.size())).dol, elf_to_dol(with_trailer).dol);
}

// Linkers put the section header table behind the sections: a reader that
// stopped at the segments' end would keep the conversion from telling the
// sections' bytes from the headers that the segments also load.
TEST(ElfBytesNeeded, ReachesTheSectionHeaderTableBehindTheSegments) {
  elf_spec spec = simple_program();
  spec.with_sections = true;
  const std::vector<std::uint8_t> linked = build_elf(spec);
  std::vector<std::uint8_t> with_trailer = linked;
  with_trailer.resize(linked.size() + 5000, 0xDB);
  // Here the answer comes from the section header table's end, which lies behind the last
  // segment's bytes; the trailer adds nothing to it.
  EXPECT_EQ(elf_bytes_needed(with_trailer), linked.size());
  const auto converted = elf_to_dol(std::span(with_trailer).first(linked.size()));
  // Checked apart from the bytes, since two refused conversions would both give an empty DOL and
  // compare equal.
  EXPECT_EQ(converted.error, "");
  EXPECT_EQ(converted.dol, elf_to_dol(with_trailer).dol);
}

}  // namespace
}  // namespace vorlin
