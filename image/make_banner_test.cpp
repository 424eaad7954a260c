// The banner converter run as the build runs it: it refuses pictures the
// banner cannot carry, with one message, and writes nothing.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "image/png_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using bytes = std::vector<std::uint8_t>;

// Opaque white all over, so a case is refused only for its size or for the one alpha it changes.
rgba_picture white_picture(std::uint32_t width, std::uint32_t height) {
  rgba_picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(std::size_t{width} * height, rgba8{255, 255, 255, 255});
  return picture;
}

// A failed write is recorded but does not stop the test: gtest's ASSERT macros need a function
// returning void, and this one returns the path.
std::string write_picture(const test::temp_dir& dir, const std::string& name,
                          const rgba_picture& picture) {
  const std::string path = dir.path(name);
  EXPECT_EQ(write_png(path, picture), "");
  return path;
}

TEST(make_banner, refuses_pictures_the_banner_cannot_carry) {
  struct refusal_case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    // Empty leaves the picture opaque, so its size alone is at fault; 0 is a real alpha, which is
    // why the loop tests the optional and not its value.
    std::optional<std::uint8_t> alpha_at_5_7;  // one pixel made translucent
    std::string message_after_path;
  };
  const refusal_case cases[] = {
      {"too_wide", 97, 32, {}, " is 97 x 32 pixels; the banner's picture is 96 x 32\n"},
      {"too_low", 96, 31, {}, " is 96 x 31 pixels; the banner's picture is 96 x 32\n"},
      {"translucent", 96, 32, 128,
       ": the pixel at column 5, row 7 is not opaque (alpha 128 of 255); every pixel of the "
       "banner must be opaque\n"},
      {"transparent", 96, 32, 0,
       ": the pixel at column 5, row 7 is not opaque (alpha 0 of 255); every pixel of the "
       "banner must be opaque\n"},
  };
  for (const refusal_case& c : cases) {
    test::temp_dir dir;
    rgba_picture picture = white_picture(c.width, c.height);
    // Rows lie one after another, so in a 96-wide picture this is pixel 7 * 96 + 5 = 677. Column
    // and row differ, so a message that swapped them would not match.
    if (c.alpha_at_5_7) picture.pixels[7 * std::size_t{c.width} + 5].a = *c.alpha_at_5_7;
    const std::string png = write_picture(dir, std::string(c.name) + ".png", picture);
    const std::string bnr = dir.path("opening.bnr");
    const test::run_result run = test::run_program({MAKE_BANNER, png, bnr});
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    // The whole of stderr is compared, so a second message or a missing newline fails the case
    // too.
    EXPECT_EQ(run.err, "make_banner: " + png + c.message_after_path) << c.name;
    EXPECT_FALSE(test::file_exists(bnr)) << c.name << ": nothing is written";
  }
}

TEST(make_banner, refuses_a_file_that_is_not_a_png) {
  test::temp_dir dir;
  // The file exists and can be read, but a hundred x bytes lack the PNG signature, so the refusal
  // comes from decoding and not from opening.
  const std::string path = dir.write_file("banner.png", bytes(100, 'x'));
  const test::run_result run = test::run_program({MAKE_BANNER, path, dir.path("opening.bnr")});
  EXPECT_EQ(run.exit_status, 1);
  // Searching backwards from position 0 can match only at the very start. What follows the path is
  // the PNG library's own wording, so it is left open.
  EXPECT_EQ(run.err.rfind("make_banner: " + path + ": ", 0), 0u) << run.err;
  EXPECT_FALSE(test::file_exists(dir.path("opening.bnr")));
}

}  // namespace
}  // namespace vorlin
