// Build-time program: turns the banner's picture, an ordinary 96 x 32 PNG,
// into the banner file opening.bnr: the fields of banner_layout.h with the
// picture's pixels in RGB5A3 4 x 4 tiles.
//
//   make_banner PICTURE.png OUT.bnr
//
// It refuses a picture of another size or with a pixel that is not opaque:
// the console's menu shows the banner on its own background, and the banner
// is meant to look the same everywhere.

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/endian.h"
#include "disc/banner_layout.h"
#include "disc/boot_area.h"
#include "image/png_file.h"

namespace {

namespace L = vorlin::layout;

int fail(const std::string& message) {
  std::fprintf(stderr, "make_banner: %s\n", message.c_str());
  return 1;
}

// Empty when the picture can be a banner, otherwise why not.
std::string picture_problem(const std::string& path, const vorlin::rgba_picture& picture) {
  if (picture.width != L::banner_width || picture.height != L::banner_height) {
    return path + " is " + std::to_string(picture.width) + " x " +
           std::to_string(picture.height) + " pixels; the banner's picture is " +
           std::to_string(L::banner_width) + " x " + std::to_string(L::banner_height);
  }
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint8_t alpha = picture.at(x, y).a;
      if (alpha != 255) {
        return path + ": the pixel at column " + std::to_string(x) + ", row " +
               std::to_string(y) + " is not opaque (alpha " + std::to_string(alpha) +
               " of 255); every pixel of the banner must be opaque";
      }
    }
  }
  return {};
}

std::vector<std::uint8_t> tiled_pixels(const vorlin::rgba_picture& picture) {
  std::vector<std::uint8_t> out(L::banner_picture_size);
  for (std::uint32_t y = 0; y < picture.height; ++y)
    for (std::uint32_t x = 0; x < picture.width; ++x)
      vorlin::store_be16(&out[L::banner_pixel_offset(x, y)],
                         vorlin::rgb5a3_from_opaque(picture.at(x, y)));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: make_banner PICTURE.png OUT.bnr");
  const std::string picture_path = argv[1];
  const std::string banner_path = argv[2];

  vorlin::rgba_picture picture;
  if (auto problem = vorlin::read_png(picture_path, picture); !problem.empty()) return fail(problem);
  if (auto problem = picture_problem(picture_path, picture); !problem.empty()) return fail(problem);

  vorlin::boot_identity identity = vorlin::standard_boot_identity();
  const std::vector<std::uint8_t> pixels = tiled_pixels(picture);
  std::copy(pixels.begin(), pixels.end(), identity.picture.begin());
  std::array<std::uint8_t, L::banner_size> banner{};
  if (auto problem = vorlin::assemble_banner(identity, banner); !problem.empty()) return fail(problem);

  std::ofstream out(banner_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(banner.data()), static_cast<std::streamsize>(banner.size()));
  out.close();
  if (!out) return fail("cannot write " + banner_path);
  return 0;
}
