#include "dol/check_dol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/capture_output.h"
#include "tests/support/check_dol_cases.h"
#include "tests/support/dol_builder.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using check_run = test::captured_run;

// Runs the check in this process and gives back its whole output.
check_run run_check(const std::string& path) {
  return test::capture_output([&](std::FILE* out) { return check_dol(path.c_str(), out); });
}

class CheckDolTable : public ::testing::TestWithParam<test::check_case> {};

TEST_P(CheckDolTable, PrintsTheWholeReportAndLeavesTheFileAlone) {
  const test::check_case& row = GetParam();
  test::temp_dir dir;
  const std::string path = row.file ? dir.write_file("case.dol", *row.file) : dir.path("case.dol");

  const check_run run = run_check(path);
  EXPECT_EQ(run.out, test::with_path(row.expected, path));
  EXPECT_EQ(run.result, row.result);
  if (row.file) {
    EXPECT_EQ(test::read_file(path), *row.file);
  } else {
    EXPECT_FALSE(test::file_exists(path));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckDolTable, ::testing::ValuesIn(test::check_dol_cases()),
                         [](const auto& row_info) { return row_info.param.name; });

// A directory opens for reading and yields no bytes, on Windows as on Linux.
TEST(CheckDol, DirectoryIsNotAValidDolFile) {
  test::temp_dir dir;
  const std::string path = dir.path("folder.dol");
  std::filesystem::create_directory(path);
  const check_run run = run_check(path);
  EXPECT_EQ(run.out, path + " is not a valid DOL file\n");
  EXPECT_EQ(run.result, 0);
}

// printf conversions in a path are printed as they stand, never interpreted.
TEST(CheckDol, PathIsPrintedAsGiven) {
  test::temp_dir dir;
  const std::string missing = dir.path("100%s %d%n.dol");
  EXPECT_EQ(run_check(missing).out, "Unable to open " + missing + "\n");

  const test::check_case& one_text = test::check_dol_case("one_text_segment");
  const std::string present = dir.write_file("50%x.dol", *one_text.file);
  const check_run run = run_check(present);
  EXPECT_EQ(run.out, test::with_path(one_text.expected, present));
  EXPECT_EQ(run.result, 1);
}

// A file 4 GiB longer than its header says must not pass as its size modulo
// 2^32. Sparse, so it costs no disk space.
TEST(CheckDol, SizeIsComparedInSixtyFourBits) {
  test::temp_dir dir;
  const auto spec = test::laid_out_dol({test::text_segment(0, 0, 0x80003100, 0x40)});
  const std::string path = dir.write_file("big.dol", test::build_dol(spec));
  std::filesystem::resize_file(path, (std::uintmax_t{1} << 32) + 0x140);

  const std::string expected = "DOL : " + path + "\n" + std::string(61, '-') + "\n" +
                               "BSS Address : 00000000\n"
                               "BSS Length  : 00000000\n"
                               "Entry Point : 80003100\n"
                               "TS 00       : 00000100  80003100  00000040\n"
                               "DOL File is corrupt!\n";
  const check_run run = run_check(path);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.result, 1);
}

// The check only reads: a file that may not be written is checked all the same.
TEST(CheckDol, ReadOnlyFileIsChecked) {
  test::temp_dir dir;
  const test::check_case& one_text = test::check_dol_case("one_text_segment");
  const std::vector<std::uint8_t>& bytes = *one_text.file;
  const std::string path = dir.write_file("locked.dol", bytes);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  const check_run run = run_check(path);
  EXPECT_EQ(run.out, test::with_path(one_text.expected, path));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(test::read_file(path), bytes);
}

}  // namespace
}  // namespace vorlin
