#include "mkdisc/banner_picture.h"

#include "base/endian.h"
#include "image/png_file.h"

namespace vorlin {

std::string banner_picture_from_png(const std::string& path, banner_picture_bytes& picture) {
  rgba_picture png;
  if (auto problem = read_png(path, png); !problem.empty()) return "--banner: " + problem;
  if (png.width != layout::banner_width || png.height != layout::banner_height) {
    return "--banner: " + path + " is " + std::to_string(png.width) + " x " +
           std::to_string(png.height) + " pixels; the banner's picture is exactly " +
           std::to_string(layout::banner_width) + " x " + std::to_string(layout::banner_height);
  }
  for (std::uint32_t y = 0; y < png.height; ++y)
    for (std::uint32_t x = 0; x < png.width; ++x)
      store_be16(&picture[layout::banner_pixel_offset(x, y)], rgb5a3_from_rgba(png.at(x, y)));
  return {};
}

}  // namespace vorlin
