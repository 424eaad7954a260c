// Faults the DOL boot check meets in the field. It only reads, so a file it
// cannot write is no fault; a header cut short is. (A directory is one of
// the check's own cases, in dol/check_dol_test.cpp.)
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

TEST(DolFaults, HeaderCutShortAnywhereIsNoDolFile) {
  const auto whole = test::build_dol(small_dol);
  for (const std::size_t length : {0u, 4u, 0x48u, 0x90u, 0xE0u, 0xFFu}) {
    test::temp_dir dir;
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string path = dir.write_file("program.dol", cut);
    const check_run run = run_check(path);
    EXPECT_EQ(run.out, path + " is not a valid DOL file\n") << length;
    EXPECT_EQ(run.result, 0) << length;
  }
}

// A length that runs the segment past 2^32 must not wrap back into the
// load window.
TEST(DolFaults, SegmentRunningPastFourGiBIsOutsideTheWindow) {
  test::dol_spec spec = test::dol_of({test::text_segment(0, 0x100, 0x80003100, 0x80000000)});
  auto header = test::build_dol_header(spec);
  test::temp_dir dir;
  const std::string path = dir.write_file("program.dol", header);
  const check_run run = run_check(path);
  EXPECT_EQ(run.out, "DOL : " + path + "\n" + std::string(61, '-') +
                         "\n"
                         "BSS Address : 00000000\n"
                         "BSS Length  : 00000000\n"
                         "Entry Point : 80003100\n"
                         "TS 00       : 00000100  80003100  80000000\n"
                         "DOL is outside of memory limitations! This DOL will not boot!\n");
  EXPECT_EQ(run.result, 1);
}

}  // namespace
}  // namespace vorlin
