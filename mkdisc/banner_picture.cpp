/*
 * Opens, reads and decodes the picture in steps that each return their own message at the first
 * failure, and converts pixels only once all of them have passed.
 */
#include "mkdisc/banner_picture.h"

#include "base/endian.h"
#include "image/png_file.h"
#include "mkdisc/bounded_input.h"

namespace vorlin {

namespace {

// A 96 x 32 picture needs a few kilobytes; no more than this is read.
constexpr std::uint64_t largest_picture_file = 1 << 20;

}  // namespace

std::string banner_picture_from_png(const std::string& path, banner_picture_bytes& picture) {
  std::string error;
  std::optional<platform_file> file = open_regular_input(path, error);
  if (!file) return "--banner: " + error;
  std::vector<std::uint8_t> bytes;
  // One byte past the limit is asked for, so that a file of exactly 1048576 bytes passes while a
  // longer one yields 1048577 and is refused below, without reading the rest.
  if (auto problem = read_until(*file, path, largest_picture_file + 1, bytes); !problem.empty())
    return "--banner: " + problem;
  if (bytes.size() > largest_picture_file)
    return "--banner: " + path + " is larger than " + std::to_string(largest_picture_file) +
           " bytes, far more than a picture of " + std::to_string(layout::banner_width) + " x " +
           std::to_string(layout::banner_height) + " pixels needs";
  rgba_picture png;
  if (auto problem = read_png_of_size(bytes, path, layout::banner_width, layout::banner_height, png);
      !problem.empty())
    return "--banner: " + problem;
  if (png.width != layout::banner_width || png.height != layout::banner_height) {
    return "--banner: " + path + " is " + std::to_string(png.width) + " x " +
           std::to_string(png.height) + " pixels; the banner's picture is exactly " +
           std::to_string(layout::banner_width) + " x " + std::to_string(layout::banner_height);
  }
  // The first write to `picture`, so a refused file leaves the caller's bytes as they were. The
  // size check above keeps x below banner_width and y below banner_height for banner_pixel_offset.
  for (std::uint32_t y = 0; y < png.height; ++y)
    for (std::uint32_t x = 0; x < png.width; ++x)
      store_be16(&picture[layout::banner_pixel_offset(x, y)], rgb5a3_from_rgba(png.at(x, y)));
  return {};
}

}  // namespace vorlin
