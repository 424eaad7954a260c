// A real disc tool as a peer: an El Torito image patched by patch_iso must
// read, to an independent reader of console discs, as a disc whose file
// system holds opening.bnr at 0x4580 with 0x1960 bytes, and extracting that
// file must give the block's banner byte for byte. wit's text output is
// parsed loosely, since its layout is wit's own business.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "image/boot_header_image.h"
#include "tests/support/dol_builder.h"
#include "tests/support/iso_builder.h"
#include "tests/support/patch_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using bytes = std::vector<std::uint8_t>;

// A small DOL in a small El Torito image, patched in place to a 4 MiB disc.
std::string patched_image(const test::temp_dir& dir) {
  const bytes dol = test::build_dol(test::laid_out_dol({
      test::text_segment(0, 0, 0x80003100, 0x400),
      test::data_segment(0, 0, 0x80004000, 0x200),
  }));
  test::iso_spec spec;
  spec.dol = dol;
  const std::string path = dir.write_file("disc.iso", test::build_el_torito_iso(spec));
  patch_options options;
  options.disc_size = 4 * 1024 * 1024;
  const int result = test::run_patch_job(path, options).result;
  EXPECT_EQ(result, 1) << "patch_iso did not patch the test image";
  return path;
}

bytes block_banner() {
  return bytes(boot_header_image.begin() + 0x4580, boot_header_image.begin() + 0x5EE0);
}

TEST(wit, lists_opening_bnr_at_its_place_in_the_fst) {
  test::temp_dir dir;
  const std::string image = patched_image(dir);
  const test::run_result run = test::run_program({WIT_PROGRAM, "files", "--long", "--long", image});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;

  // A line like "  4580+  1960   6496  P-GBLP/files/opening.bnr": hex
  // offset, hex size, decimal size, path.
  std::istringstream lines(run.out);
  std::string line;
  int found = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words),
                               std::istream_iterator<std::string>()};
    const std::string name = "opening.bnr";
    if (w.size() != 4 || w[3].size() < name.size() ||
        w[3].compare(w[3].size() - name.size(), name.size(), name) != 0)
      continue;
    ++found;
    EXPECT_EQ(std::stoul(w[0], nullptr, 16), 0x4580u) << line;
    EXPECT_EQ(std::stoul(w[1], nullptr, 16), 0x1960u) << line;
    EXPECT_EQ(std::stoul(w[2]), 6496u) << line;
  }
  EXPECT_EQ(found, 1) << "wit printed:\n" << run.out;
}

TEST(wit, reads_the_disc_header_and_region_fields) {
  test::temp_dir dir;
  const std::string image = patched_image(dir);
  const test::run_result run = test::run_program({WIT_PROGRAM, "dump", image});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("GBLPQV"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("GAMECUBE \"EL TORITO\" BOOTLOADER"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("GameCube"), std::string::npos) << run.out;
}

TEST(wit, extracts_a_banner_identical_to_the_blocks) {
  test::temp_dir dir;
  const std::string image = patched_image(dir);
  const std::string into = dir.path("extracted");
  const test::run_result run = test::run_program({WIT_PROGRAM, "extract", "--quiet", image, into});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;

  std::vector<std::string> banners;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(into))
    if (entry.is_regular_file() && entry.path().filename() == "opening.bnr")
      banners.push_back(entry.path().string());
  ASSERT_EQ(banners.size(), 1u) << "wit extracted no single opening.bnr";
  EXPECT_EQ(test::read_file(banners[0]), block_banner());
}

}  // namespace
}  // namespace vorlin
