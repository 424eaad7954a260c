// The two cases that pad a small image all the way to the console disc
// size, in process and through the built vorlin program: on a file system
// that keeps no holes each holds a whole disc (1.36 GiB) for a moment, where
// the padding is a hole elsewhere. Every other test pads to a small
// disc size, or starts from a sparse file already near the full size; each
// of these runs alone (RUN_SERIAL, label full_size).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/boot_header_image.h"
#include "iso/patch_iso.h"
#include "iso/patch_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using test::default_image;
using test::default_information;
using test::default_patch_lines;

const std::string banner = "Tesk marrowby Bootable Disc Helper Utility 0.1\n\n";

test::run_result run_vorlin_f(const std::string& path) {
  return test::run_program({VORLIN_PROGRAM, "-f", path});
}

TEST(FullSize, PatchIsoPadsASmallImageToTheConsoleDiscSize) {
  test::temp_dir dir;
  const auto original = default_image();
  const std::string path = dir.write_file("image.iso", original);
  const test::job_run run = test::run_patch_job(path);
  EXPECT_EQ(run.out, default_information + default_patch_lines + "Padding with " +
                         std::to_string(console_disc_size - std::ssize(original)) +
                         " bytes ...Done.\n");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(test::file_size(path), console_disc_size);
  const auto start = test::read_range(path, 0, original.size());
  EXPECT_TRUE(std::equal(boot_header_image.begin(), boot_header_image.end(), start.begin()));
  const auto tail = test::read_range(path, console_disc_size - 65'536, 65'536);
  EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](std::uint8_t byte) { return byte == 0; }));
}

TEST(FullSize, VorlinPatchesAndPadsToTheConsoleDiscSize) {
  test::temp_dir dir;
  const auto original = test::default_image();
  const std::string path = dir.write_file("image.iso", original);
  const test::run_result run = run_vorlin_f(path);
  EXPECT_EQ(run.out, banner + test::default_information + test::default_patch_lines +
                         "Padding with " + std::to_string(console_disc_size - std::ssize(original)) +
                         " bytes ...Done.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(test::file_size(path), console_disc_size);

  const test::run_result again = run_vorlin_f(path);
  EXPECT_EQ(again.out, banner + "This is already a marrowby bootable image!\n");
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(test::file_size(path), console_disc_size);
}

}  // namespace
}  // namespace vorlin
