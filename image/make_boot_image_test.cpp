// The assembler as the build runs it: it refuses inputs that do not fit
// their places, so that a wrong apploader body or banner fails the build
// with one clear message instead of shifting the block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/boot_header_image.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using bytes = std::vector<std::uint8_t>;

TEST(make_boot_image, refuses_inputs_of_the_wrong_size) {
  struct refusal_case {
    const char* option;
    const char* what;
    std::size_t size;
    const char* place;  // size of the input's place, decimal and hex
  };
  const refusal_case cases[] = {
      {"--apploader-body", "apploader body", 0x20DF, "8416 (0x20E0)"},
      {"--apploader-body", "apploader body", 0x20E1, "8416 (0x20E0)"},
      {"--apploader-body", "apploader body", 0, "8416 (0x20E0)"},
      {"--banner", "banner", 0x1961, "6496 (0x1960)"},
  };
  for (const refusal_case& c : cases) {
    test::temp_dir dir;
    const std::string input = dir.write_file("input.bin", bytes(c.size, 0x5A));
    const std::string bin = dir.path("out.bin");
    const test::run_result run =
        test::run_program({MAKE_BOOT_IMAGE, "--bin", bin, c.option, input});
    EXPECT_EQ(run.exit_status, 1) << c.what << " " << c.size;
    EXPECT_EQ(run.err, "make_boot_image: the " + std::string(c.what) + " file " + input + " is " +
                           std::to_string(c.size) +
                           " bytes; its place in the boot header image holds exactly " + c.place +
                           "\n");
    EXPECT_FALSE(test::file_exists(bin));
  }
}

TEST(make_boot_image, refuses_a_missing_input_file) {
  test::temp_dir dir;
  const std::string missing = dir.path("no_such_body.bin");
  const test::run_result run =
      test::run_program({MAKE_BOOT_IMAGE, "--bin", dir.path("out.bin"), "--apploader-body", missing});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "make_boot_image: cannot read the apploader body file " + missing + "\n");
}

// The raw block that vorlin-banner-png and the tests read is the array the
// tool is built with.
TEST(make_boot_image, raw_block_equals_the_array_in_the_tool) {
  const bytes raw = test::read_file(BOOT_HEADER_IMAGE_BIN);
  EXPECT_EQ(raw, bytes(boot_header_image.begin(), boot_header_image.end()));
}

}  // namespace
}  // namespace vorlin
