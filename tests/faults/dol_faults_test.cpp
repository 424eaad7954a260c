// Faults the DOL boot check meets in the field. It only reads, so a file it
// cannot write is no fault. (Headers cut short and lengths that run past
// 2^32 are rows of the check's own table, in tests/support/check_dol_cases.cpp, and a
// directory is one of its cases in dol/check_dol_test.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "dol/check_dol.h"
#include "tests/support/capture_output.h"
#include "tests/support/dol_builder.h"
#include "tests/support/scratch_mount.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using check_run = test::captured_run;

check_run run_check(const std::string& path) {
  return test::capture_output([&](std::FILE* out) { return check_dol(path.c_str(), out); });
}

const test::dol_spec small_dol = test::laid_out_dol({test::text_segment(0, 0, 0x80003100, 0x1E0)});

std::string report_of_small_dol(const std::string& path) {
  return "DOL : " + path + "\n" + std::string(61, '-') +
         "\n"
         "BSS Address : 00000000\n"
         "BSS Length  : 00000000\n"
         "Entry Point : 80003100\n"
         "TS 00       : 00000100  80003100  000001E0\n"
         "\n"
         "This DOL should boot OK!\n";
}

TEST(DolFaults, ReadOnlyMountIsCheckedAsUsual) {
  const auto original = test::build_dol(small_dol);
  test::scratch_mount disk("1m");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string path = disk.dir().write_file("program.dol", original);
  if (!disk.make_read_only()) GTEST_SKIP() << "remounting the tmpfs read-only failed";

  const check_run run = run_check(path);
  EXPECT_EQ(run.out, report_of_small_dol(path));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(test::read_file(path), original);
}

}  // namespace
}  // namespace vorlin
