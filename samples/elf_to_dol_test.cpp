/*
 * Small ELF images are built in memory, converted with elf_to_dol, and the result is compared with
 * a header from the DOL builder, with the segments' bytes, or with the whole text of a refusal. An
 * elf_spec describes the image and build_elf turns it into bytes; a test changes the spec first,
 * or patches the finished bytes where the spec cannot express the damage. The later tests leave
 * the library call behind: they run make_dol and vorlin as processes and read DOLs from
 * SAMPLE_DOL_DIR, so those programs and samples have to be built before the tests run.
 */
#include "samples/elf_to_dol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/endian.h"
#include "tests/support/dol_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using test::data_segment;
using test::dol_of;
using test::text_segment;

// ---- A tiny ELF writer: header, program headers, then each segment's bytes.

constexpr std::uint32_t pt_load = 1;
// A header type that the converter is expected to skip: it becomes no segment of the DOL.
constexpr std::uint32_t pt_note = 4;
// ELF's flag bits are execute 1, write 2 and read 4, so 5 is read and execute, 6 read and write.
// The execute bit decides whether the tests expect a text or a data segment.
constexpr std::uint32_t pf_rx = 5;
constexpr std::uint32_t pf_rw = 6;

// One program header together with the bytes it loads. The tests fill it by position (type, flags,
// address, bytes, memory size), so reordering the members would silently change what they build.
struct elf_program {
  std::uint32_t type = pt_load;
  std::uint32_t flags = pf_rx;
  std::uint32_t address = 0x80003100;
  std::vector<std::uint8_t> bytes;
  std::uint32_t memory_size = 0;  // 0: as many as the file bytes
};

// The defaults make an image the converter accepts once code is added: 32-bit (1), big-endian (2),
// executable (2), PowerPC (20). A refusal case then spoils just one of them.
struct elf_spec {
  std::vector<elf_program> programs;
  // Matches the default address of elf_program. A spec whose code lies elsewhere has to set it, or
  // the conversion is refused because the entry lies in no executable segment.
  std::uint32_t entry = 0x80003100;
  std::uint8_t elf_class = 1;
  std::uint8_t byte_order = 2;
  std::uint16_t type = 2;
  std::uint16_t machine = 20;
};

// Seed 0x10 gives 0x11, 0x14, 0x17 and so on, modulo 256. As 3 and 256 share no factor, a value
// comes back only after 256 bytes, so a shifted or swapped segment shows up in a comparison.
std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 3 * i + 1);
  return bytes;
}

// The memory size of 0 stands for the file size, so this code brings no BSS with it.
elf_program text_program(std::uint32_t address, std::size_t size, std::uint8_t seed = 0x10) {
  return {pt_load, pf_rx, address, pattern(size, seed), 0};
}

// A memory size above `size` leaves BSS behind the bytes: size 0x20 with memory size 0x120 gives
// 0x100 bytes of it, starting at address + 0x20.
elf_program data_program(std::uint32_t address, std::size_t size, std::uint32_t memory_size = 0,
                         std::uint8_t seed = 0x80) {
  return {pt_load, pf_rw, address, pattern(size, seed), memory_size};
}

// Without file bytes the whole range is BSS. The memory size must not be 0 here, since build_elf
// would then write 0 for both sizes.
elf_program bss_program(std::uint32_t address, std::uint32_t memory_size) {
  return {pt_load, pf_rw, address, {}, memory_size};
}

// Lays out the 52-byte header, one 32-byte program header for each program, then their bytes in
// the same order with nothing between them. With two programs the table ends at 116, where the
// first one's bytes start. Tests that patch or cut the result rely on these positions.
std::vector<std::uint8_t> build_elf(const elf_spec& spec) {
  constexpr std::uint32_t header_size = 52;
  constexpr std::uint32_t program_header_size = 32;
  const auto count = static_cast<std::uint32_t>(spec.programs.size());
  // The header and the whole table are reserved before any segment is appended, so the vector's
  // size is the file offset of the next segment. Fields that are not stored below stay zero.
  std::vector<std::uint8_t> elf(header_size + program_header_size * count, 0);
  // Only these identity bytes follow the spec's class and byte order. The numbers behind them are
  // big-endian in the 32-bit layout in any case, so the 64-bit and little-endian cases test the
  // identity alone.
  const std::uint8_t identity[] = {0x7F, 'E', 'L', 'F', spec.elf_class, spec.byte_order, 1};
  std::copy(std::begin(identity), std::end(identity), elf.begin());
  store_be16(&elf[16], spec.type);
  store_be16(&elf[18], spec.machine);
  store_be32(&elf[20], 1);
  store_be32(&elf[24], spec.entry);
  store_be32(&elf[28], header_size);
  store_be16(&elf[40], header_size);
  store_be16(&elf[42], program_header_size);
  store_be16(&elf[44], static_cast<std::uint16_t>(count));
  for (std::uint32_t i = 0; i < count; ++i) {
    const elf_program& program = spec.programs[i];
    // Taken before the bytes are appended below; afterwards the size would be the segment's end.
    const auto offset = static_cast<std::uint32_t>(elf.size());
    const auto file_size = static_cast<std::uint32_t>(program.bytes.size());
    // Valid only until the insert at the end of this round, which may move the vector's storage,
    // so it is worked out afresh for each program.
    std::uint8_t* p = &elf[header_size + program_header_size * i];
    store_be32(p + 0, program.type);
    store_be32(p + 4, offset);
    store_be32(p + 8, program.address);
    // The virtual and the physical address get the same value, so these tests do not depend on
    // which of the two the converter reads.
    store_be32(p + 12, program.address);
    store_be32(p + 16, file_size);
    store_be32(p + 20, program.memory_size != 0 ? program.memory_size : file_size);
    store_be32(p + 24, program.flags);
    store_be32(p + 28, 32);
    elf.insert(elf.end(), program.bytes.begin(), program.bytes.end());
  }
  return elf;
}

// The range is not checked: offset + count must not pass the file's end. That is why the
// conversion tests assert the DOL's size before they compare its segments.
std::vector<std::uint8_t> bytes_at(const std::vector<std::uint8_t>& file, std::size_t offset,
                                   std::size_t count) {
  return {file.begin() + static_cast<std::ptrdiff_t>(offset),
          file.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

// Cut to the DOL's size, so that a result shorter than 256 bytes fails the comparison instead of
// being read past its end.
std::vector<std::uint8_t> header_of(const std::vector<std::uint8_t>& dol) {
  return bytes_at(dol, 0, std::min<std::size_t>(256, dol.size()));
}

// ---- Conversions

// Text first, then a gap of 32 zero bytes, then data: the layout of the
// homebrew toolchain's converter.
TEST(ElfToDol, TextAndDataBecomeSegmentsPaddedTo32AndBssFollowsFromTheMemorySize) {
  elf_spec spec;
  // The 0x44 bytes of code are padded to 0x60 and fill 0x100 to 0x160; 32 zero bytes later the
  // data starts at 0x180 and ends at 0x1A0. The data's memory size exceeds its file size by 0x120
  // - 0x20 = 0x100, the BSS at 0x80004020.
  spec.programs = {text_program(0x80003100, 0x44), data_program(0x80004000, 0x20, 0x120)};
  const auto result = elf_to_dol(build_elf(spec));
  // An assertion that stops the test, as a refused conversion has no bytes to look at.
  ASSERT_EQ(result.error, "");

  test::dol_spec expected = dol_of({text_segment(0, 0x100, 0x80003100, 0x60),
                                    data_segment(0, 0x180, 0x80004000, 0x20)});
  expected.bss_address = 0x80004020;
  expected.bss_length = 0x100;
  expected.entry_point = 0x80003100;
  EXPECT_EQ(header_of(result.dol), test::build_dol_header(expected));
  ASSERT_EQ(result.dol.size(), 0x1A0u);
  EXPECT_EQ(bytes_at(result.dol, 0x100, 0x44), spec.programs[0].bytes);
  // These are 0x1C bytes of padding up to 0x160 and the gap of 0x20 behind it.
  EXPECT_EQ(bytes_at(result.dol, 0x144, 0x3C), std::vector<std::uint8_t>(0x3C, 0));
  EXPECT_EQ(bytes_at(result.dol, 0x180, 0x20), spec.programs[1].bytes);
}

// The data comes first in the ELF yet goes behind both text segments, and the text at 0x80010000
// stays ahead of the one at 0x80008000: the order is that of the headers within a kind, not that
// of the addresses.
TEST(ElfToDol, SegmentsKeepProgramHeaderOrderWithinTheirKindAndOtherHeadersAreIgnored) {
  elf_spec spec;
  spec.programs = {data_program(0x80003100, 0x40, 0, 0xA0),
                   {pt_note, 4, 0, pattern(8, 0), 0},
                   text_program(0x80010000, 0x20, 0x20),
                   text_program(0x80008000, 0x40, 0x30)};
  spec.entry = 0x80008010;  // inside the second text segment
  const auto result = elf_to_dol(build_elf(spec));
  ASSERT_EQ(result.error, "");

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

// The words at 0xD8 and 0xDC are the BSS address and length. In the second case the data's own
// BSS, 0x80004020 to 0x80004040, touches the next segment's 0x100 bytes, so both become one area
// of 0x120. The last case has no data and therefore no gap: 0x100 + 0x20 = 0x120 bytes in all.
TEST(ElfToDol, BssOnlySegmentsAddNoDolSegmentAndAdjacentBssPartsJoin) {
  struct bss_case {
    const char* name;
    std::vector<elf_program> programs;
    std::uint32_t bss_address;
    std::uint32_t bss_length;
    std::size_t dol_size;
  };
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
    EXPECT_EQ(load_be32(&result.dol[0xD8]), c.bss_address);
    EXPECT_EQ(load_be32(&result.dol[0xDC]), c.bss_length);
    EXPECT_EQ(result.dol.size(), c.dol_size);
  }
}

TEST(ElfToDol, SevenTextAndElevenDataSegmentsFillTheHeader) {
  elf_spec spec;
  for (std::uint32_t i = 0; i < 7; ++i) spec.programs.push_back(text_program(0x80100000 + 0x100 * i, 0x20));
  for (std::uint32_t i = 0; i < 11; ++i) spec.programs.push_back(data_program(0x80200000 + 0x100 * i, 0x20));
  spec.entry = 0x80100000;
  const auto result = elf_to_dol(build_elf(spec));
  ASSERT_EQ(result.error, "");
  ASSERT_EQ(result.dol.size(), 256u + 18 * 0x20 + 0x20);
  // The header holds three arrays of 18 words: file offsets at 0, addresses at 0x48 and lengths at
  // 0x90. Slots 0 to 6 are text and 7 to 17 data. The gap moves only the data: slot 6 lies at 448,
  // slot 7 at 512 rather than 480.
  for (std::uint32_t k = 0; k < 18; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(load_be32(&result.dol[4 * k]), 256 + 0x20 * k + (k < 7 ? 0 : 0x20));
    EXPECT_EQ(load_be32(&result.dol[0x48 + 4 * k]),
              k < 7 ? 0x80100000 + 0x100 * k : 0x80200000 + 0x100 * (k - 7));
    EXPECT_EQ(load_be32(&result.dol[0x90 + 4 * k]), 0x20u);
  }
}

// ---- Refusals: each with its whole message

struct refusal_case {
  const char* name;
  // A function rather than finished bytes, so a case can build an image and then patch or cut it.
  std::function<std::vector<std::uint8_t>()> elf;
  std::string message;
};

// The accepted program that most refusals start from. Its code covers 0x80003100 up to 0x80003140,
// its data starts at 0x80004000 and its BSS covers 0x80004020 up to 0x80004040. The addresses in
// the refusal cases and their messages are chosen around these numbers.
elf_spec simple_program() {
  elf_spec spec;
  spec.programs = {text_program(0x80003100, 0x40), data_program(0x80004000, 0x20, 0x40)};
  return spec;
}

// For faults that a spec can express; the others are made in the bytes that build_elf returns.
std::vector<std::uint8_t> simple_with(const std::function<void(elf_spec&)>& change) {
  elf_spec spec = simple_program();
  change(spec);
  return build_elf(spec);
}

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
         // Two program headers need 52 + 64 = 116 bytes; 92 ends inside the second.
         elf.resize(52 + 40);
         return elf;
       },
       "program header table lies outside the file"},
      {"segment bytes cut off",
       [] {
         auto elf = build_elf(simple_program());
         // The last byte belongs to the data, which is appended last, hence header 1 in the
         // message.
         elf.resize(elf.size() - 1);
         return elf;
       },
       "program header 1: its file bytes lie outside the file"},
      {"memory size below file size",
       [] {
         auto elf = build_elf(simple_program());
         // The memory size word, at 20 in program header 1, which itself starts at 52 + 32.
         store_be32(&elf[52 + 32 + 20], 0x10);
         return elf;
       },
       "program header 1: memory size 0x10 is smaller than file size 0x20"},
      {"no memory for the file bytes",
       [] {
         auto elf = build_elf(simple_program());
         // Patched in afterwards because a memory size of 0 in the spec would become the file
         // size.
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
           // Still a multiple of 32, so the alignment check stays quiet. The 0x20 file bytes end
           // exactly at 2^32; it is the memory size of 0x40 that goes beyond it.
           s.programs[1].address = 0xFFFFFFE0;
           s.programs[1].memory_size = 0x40;
         });
       },
       "program header 1: ends beyond the 32-bit address space"},
      {"dynamic linking",
       [] {
         // Type 3 is ELF's PT_INTERP, which names the dynamic linker to run. It is appended behind
         // the two simple segments, hence header 2.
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
         // The code's memory now reaches to 0x80004100, across the data at 0x80004000, although
         // the file bytes of the two do not meet.
         return simple_with([](elf_spec& s) { s.programs[0].memory_size = 0x1000; });
       },
       "program headers 0 and 1 overlap in memory"},
      {"two separate BSS areas",
       [] {
         // This does not adjoin the simple program's BSS, which ends at 0x80004040, so the two
         // cannot be joined.
         return simple_with([](elf_spec& s) { s.programs.push_back(bss_program(0x80005000, 0x100)); });
       },
       "more than one BSS area (at 0x80004020 and 0x80005000); a DOL holds one"},
      {"eight executable segments",
       [] {
         return simple_with([](elf_spec& s) {
           // Starts at 1 because the simple program already has one text segment; seven more make
           // eight.
           for (std::uint32_t i = 1; i < 8; ++i)
             s.programs.push_back(text_program(0x80100000 + 0x100 * i, 0x20));
         });
       },
       "8 executable segments; a DOL holds at most 7 text segments"},
      {"twelve data segments",
       [] {
         return simple_with([](elf_spec& s) {
           // Likewise eleven more beside the one data segment that is there already.
           for (std::uint32_t i = 1; i < 12; ++i)
             s.programs.push_back(data_program(0x80100000 + 0x100 * i, 0x20));
         });
       },
       "12 data segments; a DOL holds at most 11 data segments"},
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
    // The cases go on after a mismatch, so one run shows each message that differs.
    EXPECT_EQ(result.error, c.message);
    EXPECT_TRUE(result.dol.empty());
  }
}

// ---- The command

TEST(MakeDol, WritesTheConvertedDolAndPrintsNothing) {
  test::temp_dir dir;
  const auto elf = build_elf(simple_program());
  const std::string input = dir.write_file("program.elf", elf);
  const std::string output = dir.path("program.dol");
  const auto run = test::run_program({MAKE_DOL_PATH, input, output});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // The conversion itself is tested above; comparing with the library's own result leaves only the
  // command's reading and writing to be judged here.
  EXPECT_EQ(test::read_file(output), elf_to_dol(elf).dol);
}

TEST(MakeDol, FailsWithOneLineOnStandardErrorAndWritesNoFile) {
  test::temp_dir dir;
  const std::string not_elf = dir.write_file("notes.txt", {'h', 'e', 'l', 'l', 'o'});
  // Shared by the cases and never created beforehand, so its existence after a run means that a
  // failing command left a file.
  const std::string output = dir.path("out.dol");
  struct command_case {
    std::vector<std::string> argv;
    std::string err;
  };
  const std::vector<command_case> cases = {
      {{MAKE_DOL_PATH, not_elf, output}, "make_dol: " + not_elf + ": not an ELF file\n"},
      {{MAKE_DOL_PATH, dir.path("missing.elf"), output},
       "make_dol: " + dir.path("missing.elf") + ": cannot open\n"},
      {{MAKE_DOL_PATH, not_elf}, "make_dol: usage: make_dol input.elf output.dol\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const auto run = test::run_program(c.argv);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(test::file_exists(output));
  }
}

// ---- The sample DOLs that the build makes

TEST(SampleDols, EverySegmentIsAlignedTo32AndTheEntryIsTheStartOfTheCode) {
  for (const char* name : {"sample", "sample_data_first", "sample_high", "sample_split"}) {
    SCOPED_TRACE(name);
    const auto dol = test::read_file(std::string(SAMPLE_DOL_DIR) + "/" + name + ".dol");
    ASSERT_GE(dol.size(), 256u);
    // Grows to the end of the last segment in use, with the 256-byte header as the least. The file
    // must stop exactly there, without trailing bytes.
    std::uint64_t end = 256;
    for (std::size_t k = 0; k < 18; ++k) {
      const std::uint32_t offset = load_be32(&dol[4 * k]);
      const std::uint32_t address = load_be32(&dol[0x48 + 4 * k]);
      const std::uint32_t length = load_be32(&dol[0x90 + 4 * k]);
      EXPECT_EQ(offset % 32, 0u) << "segment " << k;
      EXPECT_EQ(address % 32, 0u) << "segment " << k;
      EXPECT_EQ(length % 32, 0u) << "segment " << k;
      // An empty slot takes no room in the file, so its offset must not count.
      if (length != 0) end = std::max<std::uint64_t>(end, std::uint64_t{offset} + length);
    }
    EXPECT_EQ(dol.size(), end);
    // 32 zero bytes between the code and data 0: a gap, as real DOLs have.
    std::uint64_t text_end = 256;
    for (std::size_t k = 0; k < 7; ++k)
      text_end = std::max<std::uint64_t>(text_end, std::uint64_t{load_be32(&dol[4 * k])} + load_be32(&dol[0x90 + 4 * k]));
    // Slot 7 is data 0, which has to start 32 bytes behind the furthest end of the text.
    EXPECT_EQ(load_be32(&dol[4 * 7]), text_end + 32);
    EXPECT_EQ(bytes_at(dol, text_end, 32), std::vector<std::uint8_t>(32, 0));
    EXPECT_EQ(load_be32(&dol[0]), 256u);
    // The word at 0xE0 is the entry point, the one at 0x48 the address of text segment 0.
    EXPECT_EQ(load_be32(&dol[0xE0]), load_be32(&dol[0x48]));  // _start leads the code
    EXPECT_NE(load_be32(&dol[0xDC]), 0u);                      // the BSS probe
  }
}

// vorlin -c judges the sample DOLs as the desktop check does: those linked
// inside its load window boot; the one linked at 0x80800000, which boots on
// the console through our apploader, lies outside that window.
std::string hex_word(const std::vector<std::uint8_t>& dol, std::size_t offset) {
  // Eight digits and the terminator fit. The four bytes at `offset` must lie inside the DOL, as
  // nothing here checks that.
  char text[16];
  std::snprintf(text, sizeof text, "%08X", load_be32(&dol[offset]));
  return text;
}

// The expected report takes its numbers from the DOL's own header, so a sample may be linked
// elsewhere without an edit here. Only the slots listed and the verdict are fixed. For sample_high
// the verdict follows the entry point line directly, with no segment table.
TEST(SampleDols, TheDesktopCheckJudgesThem) {
  struct check_case {
    const char* name;
    std::vector<int> segments;  // k of each segment the table lists
    std::string verdict;
  };
  const std::vector<check_case> cases = {
      {"sample", {0, 7}, "\nThis DOL should boot OK!\n"},
      {"sample_data_first", {0, 7}, "\nThis DOL should boot OK!\n"},
      {"sample_split", {0, 7, 8}, "\nThis DOL should boot OK!\n"},
      {"sample_high", {}, "Entry point is out of bounds. This DOL will not boot!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(SAMPLE_DOL_DIR) + "/" + c.name + ".dol";
    const auto dol = test::read_file(path);
    std::string expected = "Tesk marrowby Bootable Disc Helper Utility 0.1\n\nDOL : " + path +
                           "\n-------------------------------------------------------------\n" +
                           "BSS Address : " + hex_word(dol, 0xD8) + "\n" +
                           "BSS Length  : " + hex_word(dol, 0xDC) + "\n" +
                           "Entry Point : " + hex_word(dol, 0xE0) + "\n";
    for (int k : c.segments) {
      // The same distance into each of the three header arrays: slot 8 has its offset at 0x20, its
      // address at 0x68 and its length at 0xB0.
      const auto at = static_cast<std::size_t>(4 * k);
      char name[16];
      // Data slots are numbered from 0 again, so slot 8 is printed as "DS 01".
      std::snprintf(name, sizeof name, "%s %02d", k < 7 ? "TS" : "DS", k < 7 ? k : k - 7);
      expected += std::string(name) + "       : " + hex_word(dol, at) + "  " +
                  hex_word(dol, 0x48 + at) + "  " + hex_word(dol, 0x90 + at) + "\n";
    }
    expected += c.verdict;
    const auto run = test::run_program({VORLIN_PATH, "-c", path});
    EXPECT_EQ(run.out, expected);
    // The status is 0 even for the DOL that will not boot; the verdict is told only in the text.
    EXPECT_EQ(run.exit_status, 0);
  }
}

}  // namespace
}  // namespace vorlin
