#pragma once
// Reading and writing PNG files as 8-bit RGBA rows, for the programs around
// the banner: the build's converter, vorlin-mkdisc --banner and
// vorlin-banner-png (the tool itself never touches PNG).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disc/rgb5a3.h"

namespace vorlin {

struct rgba_picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<rgba8> pixels;  // rows top to bottom, each left to right

  const rgba8& at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

// Any PNG the library reads (palette, grey, 16-bit...) comes back as RGBA.
// Each returns what went wrong, empty on success, as everywhere in image/.
std::string read_png(const std::string& path, rgba_picture& picture);
// From a PNG's bytes in memory (`name` says whose, in messages). Only a
// picture of exactly `width` x `height` is decoded; any other comes back
// with its size as the header gives it and no pixels, so that a header's
// claim never decides how much memory is taken.
std::string read_png_of_size(std::span<const std::uint8_t> bytes, const std::string& name,
                             std::uint32_t width, std::uint32_t height, rgba_picture& picture);
std::string write_png(const std::string& path, const rgba_picture& picture);
// The PNG file's bytes, for a caller that writes the file itself. (On a
// failed write, write_png removes the file at `path`, whatever it was.)
std::string encode_png(const rgba_picture& picture, std::vector<std::uint8_t>& file);

}  // namespace vorlin
