// The patch job through the built vorlin program: what a user sees on
// standard output, nothing on standard error, exit status 0 whatever the job
// found.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/endian.h"
#include "image/boot_header_image.h"
#include "iso/patch_iso.h"
#include "tests/support/patch_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

const std::string banner = "Tesk marrowby Bootable Disc Helper Utility 0.1\n\n";

test::run_result run_vorlin_f(const std::string& path) {
  return test::run_program({VORLIN_PROGRAM, "-f", path});
}

// A name outside every ANSI code page, opened for writing (the wide calls on
// Windows) and padded. The image starts sparse 100,000 bytes short of the
// console disc size, so the padding is small.
TEST(PatchIsoTool, NamesInAnyScript) {
  test::temp_dir dir;
  const std::string path = dir.write_file("ゲーム.iso", test::default_image());
  test::set_file_size(path, console_disc_size - 100'000);
  EXPECT_EQ(run_vorlin_f(path).out, banner + test::default_information + test::default_patch_lines +
                                        "Padding with 100000 bytes ...Done.\n");
  EXPECT_EQ(test::file_size(path), console_disc_size);
  const std::string missing = dir.path("ディスク.iso");
  EXPECT_EQ(run_vorlin_f(missing).out, banner + "Unable to open " + missing + "\n");
}

TEST(PatchIsoTool, RefusalEndsWithStatusZero) {
  test::temp_dir dir;
  auto original = test::default_image();
  original[test::boot_record_offset] = 255;
  const std::string path = dir.write_file("image.iso", original);
  const test::run_result run = run_vorlin_f(path);
  EXPECT_EQ(run.out, banner + "Unknown El Torito boot record id [255]\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(test::read_file(path), original);
}

// A disc whose DOL the apploader would refuse is not patched; as every
// refusal, it ends with status 0 and the image as it was.
TEST(PatchIsoTool, UnbootableDolIsRefusedWithStatusZero) {
  test::temp_dir dir;
  test::iso_spec spec = test::default_iso_spec();
  store_be32(&spec.dol[0xE0], 0x80004000);  // the data segment's address
  const auto original = test::build_el_torito_iso(spec);
  const std::string path = dir.write_file("image.iso", original);
  const test::run_result run = run_vorlin_f(path);
  EXPECT_EQ(run.out, banner + test::default_information + test::dol_lines(0x1000, 0x1000, 8) +
                         "DOL will not boot from this disc: entry point out of text segment ... aborting\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(test::read_file(path), original);
}

}  // namespace
}  // namespace vorlin
