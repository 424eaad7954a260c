// make_dol as the build runs it, and the sample DOLs that the build makes.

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
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using test::build_elf;
using test::simple_program;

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
  EXPECT_EQ(test::read_file(output), elf_to_dol(elf).dol);
}

TEST(MakeDol, FailsWithOneLineOnStandardErrorAndWritesNoFile) {
  test::temp_dir dir;
  const std::string not_elf = dir.write_file("notes.txt", {'h', 'e', 'l', 'l', 'o'});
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
    std::uint64_t end = 256;
    for (std::size_t k = 0; k < 18; ++k) {
      const std::uint32_t offset = load_be32(&dol[4 * k]);
      const std::uint32_t address = load_be32(&dol[0x48 + 4 * k]);
      const std::uint32_t length = load_be32(&dol[0x90 + 4 * k]);
      EXPECT_EQ(offset % 32, 0u) << "segment " << k;
      EXPECT_EQ(address % 32, 0u) << "segment " << k;
      EXPECT_EQ(length % 32, 0u) << "segment " << k;
      if (length != 0) end = std::max<std::uint64_t>(end, std::uint64_t{offset} + length);
    }
    EXPECT_EQ(dol.size(), end);
    // 32 zero bytes between the code and data 0: a gap, as real DOLs have.
    std::uint64_t text_end = 256;
    for (std::size_t k = 0; k < 7; ++k)
      text_end = std::max<std::uint64_t>(text_end, std::uint64_t{load_be32(&dol[4 * k])} + load_be32(&dol[0x90 + 4 * k]));
    EXPECT_EQ(load_be32(&dol[4 * 7]), text_end + 32);
    EXPECT_EQ(std::vector<std::uint8_t>(dol.begin() + static_cast<std::ptrdiff_t>(text_end),
                                        dol.begin() + static_cast<std::ptrdiff_t>(text_end + 32)),
              std::vector<std::uint8_t>(32, 0));
    EXPECT_EQ(load_be32(&dol[0]), 256u);
    EXPECT_EQ(load_be32(&dol[0xE0]), load_be32(&dol[0x48]));  // _start leads the code
    EXPECT_NE(load_be32(&dol[0xDC]), 0u);                      // the BSS probe
  }
}

// vorlin -c judges the sample DOLs as the desktop check does: those linked
// inside its load window boot; the one linked at 0x80800000, which boots on
// the console through our apploader, lies outside that window.
std::string hex_word(const std::vector<std::uint8_t>& dol, std::size_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", load_be32(&dol[offset]));
  return text;
}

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
      // The FST sample: code and constants, and its buffer in the BSS.
      {"fst_sample", {0}, "\nThis DOL should boot OK!\n"},
      // Linked the ways other programs are: the headers that the linker
      // loads below the program, in a segment of their own or in front of
      // the code, are no segment of the DOL, and the ten executable
      // segments end to end are one.
      {"sample_lld_plain", {0, 7, 8}, "\nThis DOL should boot OK!\n"},
      {"sample_many_segments", {0, 7}, "\nThis DOL should boot OK!\n"},
#if HAVE_GNU_SAMPLES
      {"sample_gnu_plain", {0}, "\nThis DOL should boot OK!\n"},
      {"sample_gnu_headers", {0, 7}, "\nThis DOL should boot OK!\n"},
#endif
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
      const auto at = static_cast<std::size_t>(4 * k);
      char name[16];
      std::snprintf(name, sizeof name, "%s %02d", k < 7 ? "TS" : "DS", k < 7 ? k : k - 7);
      expected += std::string(name) + "       : " + hex_word(dol, at) + "  " +
                  hex_word(dol, 0x48 + at) + "  " + hex_word(dol, 0x90 + at) + "\n";
    }
    expected += c.verdict;
    const auto run = test::run_program({VORLIN_PATH, "-c", path});
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.exit_status, 0);
  }
}


}  // namespace
}  // namespace vorlin
