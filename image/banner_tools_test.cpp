// The two banner programs run as the build and people run them: the
// converter that refuses pictures the banner cannot carry, and the viewer
// that turns a built banner back into the picture it came from.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "image/boot_header_image.h"
#include "image/png_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using bytes = std::vector<std::uint8_t>;

rgba_picture white_picture(std::uint32_t width, std::uint32_t height) {
  rgba_picture picture;
  picture.width = width;
  picture.height = height;
  // Pixels lie row by row, so pixel (x, y) is at y * width + x. The product is taken in size_t
  // rather than in 32 bits.
  picture.pixels.assign(std::size_t{width} * height, rgba8{255, 255, 255, 255});
  return picture;
}

std::string write_picture(const test::temp_dir& dir, const std::string& name,
                          const rgba_picture& picture) {
  // The full path is handed back because the programs take it as an argument and quote it in their
  // messages.
  const std::string path = dir.path(name);
  EXPECT_EQ(write_png(path, picture), "");
  return path;
}

rgba_picture read_picture(const std::string& path) {
  rgba_picture picture;
  // A failed read is recorded here but does not end the test; the callers check the size of the
  // viewer's picture before they compare pixels.
  EXPECT_EQ(read_png(path, picture), "");
  return picture;
}

// What the console shows for a source colour: the nearest of 32 levels per
// channel, widened back to 8 bits by repeating its top bits below it.
rgba8 as_shown(rgba8 c) {
  auto channel = [](std::uint8_t v) {
    const auto level = static_cast<unsigned>(std::lround(v * 31.0 / 255.0));
    // Repeating the top bits keeps both ends of the range exact: level 31 becomes 248 | 7 = 255
    // and level 0 stays 0. A value of 128 goes to level 16 and comes back as 128 | 4 = 132.
    return static_cast<std::uint8_t>(level << 3 | level >> 2);
  };
  return {channel(c.r), channel(c.g), channel(c.b), 255};
}

TEST(make_banner, refuses_pictures_the_banner_cannot_carry) {
  struct refusal_case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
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
    // A new directory for each case, so that a banner left by an earlier case cannot be taken for
    // one written by this run.
    test::temp_dir dir;
    rgba_picture picture = white_picture(c.width, c.height);
    // The alpha is optional because 0 is a real case of its own, a fully transparent pixel. In a
    // picture 96 wide, the changed pixel is number 7 * 96 + 5 = 677.
    if (c.alpha_at_5_7) picture.pixels[7 * std::size_t{c.width} + 5].a = *c.alpha_at_5_7;
    const std::string png = write_picture(dir, std::string(c.name) + ".png", picture);
    const std::string bnr = dir.path("opening.bnr");
    const test::run_result run = test::run_program({MAKE_BANNER, png, bnr});
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, "make_banner: " + png + c.message_after_path) << c.name;
    EXPECT_FALSE(test::file_exists(bnr)) << c.name << ": nothing is written";
  }
}

TEST(make_banner, refuses_a_file_that_is_not_a_png) {
  test::temp_dir dir;
  const std::string path = dir.write_file("banner.png", bytes(100, 'x'));
  const test::run_result run = test::run_program({MAKE_BANNER, path, dir.path("opening.bnr")});
  EXPECT_EQ(run.exit_status, 1);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // reason that follows it open.
  EXPECT_EQ(run.err.rfind("make_banner: " + path + ": ", 0), 0u) << run.err;
  EXPECT_FALSE(test::file_exists(dir.path("opening.bnr")));
}

TEST(banner_viewer, decodes_the_built_block_back_to_the_source_picture) {
  test::temp_dir dir;
  const std::string out = dir.path("banner.png");
  const test::run_result run = test::run_program({BANNER_PNG_VIEWER, BOOT_HEADER_IMAGE_BIN, out});
  EXPECT_EQ(run.exit_status, 0);
  // The viewer keeps its output to one line per text: the line feed in the description is expected
  // as a backslash and an n, not as a line break.
  EXPECT_EQ(run.out,
            "opening.bnr at 0x4580, 6496 bytes\n"
            "short game name: iso9660 bootable disc\n"
            "short maker name: marrowby.example\n"
            "long game name: marrowby\n"
            "long maker name: marrowby.example\n"
            "description: Built with fenwoldkit,\\nhave fun! :)\n"
            "wrote " + out + " (96 x 32)\n");
  EXPECT_EQ(run.err, "");

  // The banner keeps five bits per channel, so the viewer cannot return the source's exact
  // colours. Each source pixel is first taken through as_shown, the same loss, and must then match
  // exactly, alpha included.
  const rgba_picture source = read_picture(BANNER_PNG);
  const rgba_picture shown = read_picture(out);
  ASSERT_EQ(shown.width, 96u);
  ASSERT_EQ(shown.height, 32u);
  int wrong = 0;
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 96; ++x)
      if (!(shown.at(x, y) == as_shown(source.at(x, y))) && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs from the source";
}

TEST(banner_viewer, decodes_a_banner_file_enlarged) {
  test::temp_dir dir;
  // The range is the banner alone, 0x5EE0 - 0x4580 = 0x1960 = 6496 bytes. With no disc header or
  // FST around it, the viewer has to know it as a bare banner file, and its first line says so.
  const bytes banner(boot_header_image.begin() + 0x4580, boot_header_image.begin() + 0x5EE0);
  const std::string bnr = dir.write_file("opening.bnr", banner);
  const std::string out = dir.path("big.png");
  const test::run_result run = test::run_program({BANNER_PNG_VIEWER, "--scale", "3", bnr, out});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out,
            "banner file " + bnr + "\n"
            "short game name: iso9660 bootable disc\n"
            "short maker name: marrowby.example\n"
            "long game name: marrowby\n"
            "long maker name: marrowby.example\n"
            "description: Built with fenwoldkit,\\nhave fun! :)\n"
            "wrote " + out + " (288 x 96)\n");

  const rgba_picture source = read_picture(BANNER_PNG);
  const rgba_picture shown = read_picture(out);
  ASSERT_EQ(shown.width, 288u);
  ASSERT_EQ(shown.height, 96u);
  int wrong = 0;
  // At scale 3 each source pixel fills a 3 x 3 square, which the whole division undoes: output
  // pixels (285, 93) to (287, 95) all come from source pixel (95, 31).
  for (std::uint32_t y = 0; y < 96; ++y)
    for (std::uint32_t x = 0; x < 288; ++x)
      if (!(shown.at(x, y) == as_shown(source.at(x / 3, y / 3))) && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs from the enlarged source";
}

TEST(banner_viewer, says_why_it_finds_no_banner) {
  test::temp_dir dir;
  // All zeros, so it carries neither the magic of a banner nor that of a disc.
  bytes no_magic(0x8000, 0);
  bytes no_banner(boot_header_image.begin(), boot_header_image.end());
  no_banner[0x4558] = 'O';  // the FST's one name becomes "Opening.bnr"
  bytes short_fst(boot_header_image.begin(), boot_header_image.end());
  // The cut lies 8 bytes before the name at 0x4558, so the header still points to an FST but its
  // names are gone.
  short_fst.resize(0x4550);  // ends inside the FST
  struct refusal_case {
    const char* name;
    bytes content;
    std::string message_after_prefix;  // after "vorlin-banner-png: "
  };
  // The message quotes the file's path, so the path is needed here, before the loop writes the
  // file; the name must stay the same as in the first case.
  const std::string plain = dir.path("plain.img");
  const refusal_case cases[] = {
      {"plain.img", no_magic, plain + " is neither a banner file nor a console disc image"},
      {"renamed.img", no_banner, "the FST has no file opening.bnr"},
      {"short.img", short_fst, "the file ends inside the FST"},
  };
  for (const refusal_case& c : cases) {
    const std::string path = dir.write_file(c.name, c.content);
    const test::run_result run = test::run_program({BANNER_PNG_VIEWER, path, dir.path("x.png")});
    EXPECT_EQ(run.exit_status, 1) << c.name;
    // The viewer's refusals are expected in run.out, unlike those of make_banner, which come in
    // run.err.
    EXPECT_EQ(run.out, "vorlin-banner-png: " + c.message_after_prefix + "\n") << c.name;
    EXPECT_FALSE(test::file_exists(dir.path("x.png"))) << c.name;
  }
}

}  // namespace
}  // namespace vorlin
