// Shows the banner as the console's menu finds it: reads opening.bnr out of
// a patched disc image (or the boot header image alone) through the disc
// header's FST pointer and the FST's file entry, or takes a banner file
// itself, decodes its RGB5A3 tiles and writes the picture as a PNG.
//
//   vorlin-banner-png [--scale N] INPUT OUTPUT.png
//
// It prints where it found the banner and its five texts.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/platform_file.h"
#include "image/png_file.h"

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t disc_magic = 0xC2339F3D;
constexpr std::size_t disc_header_size = 0x440;
constexpr std::size_t fst_entry_size = 12;
constexpr std::size_t banner_size = 0x1960;
constexpr std::uint32_t banner_width = 96;
constexpr std::uint32_t banner_height = 32;
constexpr std::size_t picture_offset = 0x20;

struct banner_text {
  const char* name;
  std::size_t offset;
  std::size_t size;
};
constexpr banner_text banner_texts[] = {
    {"short game name", 0x1820, 0x20}, {"short maker name", 0x1840, 0x20},
    {"long game name", 0x1860, 0x40},  {"long maker name", 0x18A0, 0x40},
    {"description", 0x18E0, 0x80},
};

struct failure {
  std::string message;
};

bytes read_at(vorlin::platform_file& file, std::uint64_t offset, std::size_t size,
              const char* what) {
  bytes out(size);
  if (!file.seek_to(static_cast<std::int64_t>(offset)) || file.read(out.data(), size) != size)
    throw failure{std::string("the file ends inside the ") + what};
  return out;
}

// The root directory's file entry named opening.bnr: its disc offset and
// length.
std::pair<std::uint32_t, std::uint32_t> find_banner_entry(const bytes& fst) {
  if (fst.size() < fst_entry_size || fst[0] != 1) throw failure{"the FST has no root directory"};
  const std::uint32_t count = vorlin::load_be32(&fst[8]);
  if (count == 0 || std::size_t{count} * fst_entry_size > fst.size())
    throw failure{"the FST's entry count does not fit its size"};
  const std::size_t names = std::size_t{count} * fst_entry_size;
  for (std::uint32_t i = 1; i < count;) {
    const std::uint8_t* entry = &fst[std::size_t{i} * fst_entry_size];
    if (entry[0] == 1) {  // a directory: opening.bnr lies in the root itself
      i = std::max(i + 1, vorlin::load_be32(entry + 8));
      continue;
    }
    const std::size_t name = names + (vorlin::load_be32(entry) & 0xFFFFFF);
    std::string file_name;
    for (std::size_t k = name; k < fst.size() && fst[k] != 0; ++k)
      file_name.push_back(static_cast<char>(fst[k]));
    if (file_name == "opening.bnr") return {vorlin::load_be32(entry + 4), vorlin::load_be32(entry + 8)};
    ++i;
  }
  throw failure{"the FST has no file opening.bnr"};
}

bytes read_banner(const std::string& path, std::string& found_where) {
  auto file = vorlin::platform_file::open_existing(path.c_str(), vorlin::platform_file::access::read_only);
  if (!file) throw failure{"cannot open " + path};
  const bytes start = read_at(*file, 0, 4, "banner's magic");
  if (start == bytes{'B', 'N', 'R', '1'}) {
    found_where = "banner file " + path;
    return read_at(*file, 0, banner_size, "banner");
  }
  const bytes header = read_at(*file, 0, disc_header_size, "disc header");
  if (vorlin::load_be32(&header[0x1C]) != disc_magic)
    throw failure{path + " is neither a banner file nor a console disc image"};
  const std::uint32_t fst_offset = vorlin::load_be32(&header[0x424]);
  const std::uint32_t fst_size = vorlin::load_be32(&header[0x428]);
  if (fst_size > 0x100000) throw failure{"the disc header's FST size is implausible"};
  const auto [offset, length] = find_banner_entry(read_at(*file, fst_offset, fst_size, "FST"));
  if (length != banner_size) throw failure{"opening.bnr is " + std::to_string(length) + " bytes, not 6496"};
  char where[64];
  std::snprintf(where, sizeof where, "opening.bnr at 0x%X, %u bytes", offset, length);
  found_where = where;
  bytes banner = read_at(*file, offset, length, "banner");
  if (!std::equal(banner.begin(), banner.begin() + 4, "BNR1")) throw failure{"opening.bnr does not begin with BNR1"};
  return banner;
}

vorlin::rgba_picture decode_picture(const bytes& banner, std::uint32_t scale) {
  vorlin::rgba_picture picture;
  picture.width = banner_width * scale;
  picture.height = banner_height * scale;
  picture.pixels.resize(std::size_t{picture.width} * picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint32_t bx = x / scale;
      const std::uint32_t by = y / scale;
      const std::size_t tile = 24 * (by / 4) + bx / 4;
      const std::size_t at = picture_offset + 32 * tile + 2 * (4 * (by % 4) + bx % 4);
      picture.pixels[std::size_t{y} * picture.width + x] =
          vorlin::rgba8_from_rgb5a3(vorlin::load_be16(&banner[at]));
    }
  }
  return picture;
}

std::string shown_text(const bytes& banner, const banner_text& t) {
  std::string out;
  for (std::size_t i = t.offset; i < t.offset + t.size && banner[i] != 0; ++i) {
    if (banner[i] == '\n') out += "\\n";
    else out.push_back(static_cast<char>(banner[i]));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t scale = 1;
  int first = 1;
  if (argc == 5 && std::string(argv[1]) == "--scale") {
    const long value = std::strtol(argv[2], nullptr, 10);
    if (value < 1 || value > 64) {
      std::printf("vorlin-banner-png: the scale is a whole number from 1 to 64\n");
      return 1;
    }
    scale = static_cast<std::uint32_t>(value);
    first = 3;
  } else if (argc != 3) {
    std::printf("usage: vorlin-banner-png [--scale N] INPUT OUTPUT.png\n");
    return 1;
  }
  const std::string input = argv[first];
  const std::string output = argv[first + 1];
  try {
    std::string found_where;
    const bytes banner = read_banner(input, found_where);
    std::printf("%s\n", found_where.c_str());
    for (const banner_text& t : banner_texts) std::printf("%s: %s\n", t.name, shown_text(banner, t).c_str());
    std::string error;
    if (!vorlin::write_png(output, decode_picture(banner, scale), error)) throw failure{error};
    std::printf("wrote %s (%u x %u)\n", output.c_str(), banner_width * scale, banner_height * scale);
    return 0;
  } catch (const failure& f) {
    std::printf("vorlin-banner-png: %s\n", f.message.c_str());
    return 1;
  }
}
