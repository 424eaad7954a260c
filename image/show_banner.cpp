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
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/endian.h"
#include "base/platform_file.h"
#include "image/banner_layout.h"
#include "image/boot_layout.h"
#include "image/png_file.h"

namespace {

using bytes = std::vector<std::uint8_t>;
namespace layout = vorlin::layout;

// Every place the viewer reads is the one that the boot header image's
// layout names.
constexpr layout::field block_field(std::initializer_list<std::string_view> path) {
  return *layout::find_field(layout::block_fields, path);
}
constexpr layout::field fst_entry_field(std::span<const layout::field> entry, std::string_view name) {
  return *layout::find_field(entry, {name});
}

constexpr layout::field disc_magic = block_field({"disc_header", "disc_magic"});
constexpr std::size_t fst_offset_at = block_field({"disc_header", "fst_offset"}).offset;
constexpr std::size_t fst_size_at = block_field({"disc_header", "fst_size"}).offset;
constexpr std::size_t disc_header_size = layout::disc_header_region.size;
constexpr std::size_t fst_entry_size = layout::fst_entry_size;
constexpr std::size_t entry_kind_at = fst_entry_field(layout::fst_root_fields, "kind").offset;
constexpr std::size_t entry_name_offset_at = fst_entry_field(layout::fst_root_fields, "name_offset").offset;
constexpr std::size_t root_next_index_at = fst_entry_field(layout::fst_root_fields, "next_index").offset;
constexpr std::size_t file_offset_at = fst_entry_field(layout::fst_banner_fields, "file_offset").offset;
constexpr std::size_t file_length_at = fst_entry_field(layout::fst_banner_fields, "file_length").offset;
constexpr std::uint8_t directory_kind = layout::fst_root_fields[0].number;
constexpr std::string_view banner_magic = layout::banner_fields[0].text;
constexpr std::size_t banner_size = layout::banner_size;
constexpr std::uint32_t banner_width = layout::banner_width;
constexpr std::uint32_t banner_height = layout::banner_height;
// A bound of the viewer's own: no FST of a console disc comes near it.
constexpr std::uint32_t largest_plausible_fst_size = 0x100000;

static_assert(entry_kind_at == 0 && entry_name_offset_at == 1 && layout::fst_root_fields[0].name == "kind");
static_assert(layout::banner_fields[0].name == "magic" && banner_magic.size() == 4);

// Each step that can fail returns what went wrong, empty when nothing did,
// as everywhere in image/; main prints it once.

std::string read_at(vorlin::platform_file& file, std::uint64_t offset, std::size_t size,
                    const char* what, bytes& out) {
  out.assign(size, 0);
  if (!file.seek_to(static_cast<std::int64_t>(offset)) || file.read(out.data(), size) != size)
    return std::string("the file ends inside the ") + what;
  return {};
}

// Where the root directory's file entry named opening.bnr puts the banner.
struct banner_entry {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

std::string find_banner_entry(const bytes& fst, banner_entry& found) {
  if (fst.size() < fst_entry_size || fst[entry_kind_at] != directory_kind)
    return "the FST has no root directory";
  const std::uint32_t count = vorlin::load_be32(&fst[root_next_index_at]);
  if (count == 0 || std::size_t{count} * fst_entry_size > fst.size())
    return "the FST's entry count does not fit its size";
  const std::size_t names = std::size_t{count} * fst_entry_size;
  for (std::uint32_t i = 1; i < count;) {
    const std::uint8_t* entry = &fst[std::size_t{i} * fst_entry_size];
    if (entry[entry_kind_at] == directory_kind) {  // opening.bnr lies in the root itself
      i = std::max(i + 1, vorlin::load_be32(entry + root_next_index_at));
      continue;
    }
    // The name offset fills the three bytes behind the kind: the first word's low 24 bits.
    const std::size_t name = names + (vorlin::load_be32(entry + entry_kind_at) & 0xFFFFFF);
    std::string file_name;
    for (std::size_t k = name; k < fst.size() && fst[k] != 0; ++k)
      file_name.push_back(static_cast<char>(fst[k]));
    if (file_name == layout::banner_file_name) {
      found = {vorlin::load_be32(entry + file_offset_at), vorlin::load_be32(entry + file_length_at)};
      return {};
    }
    ++i;
  }
  return "the FST has no file opening.bnr";
}

std::string read_banner(const std::string& path, std::string& found_where, bytes& banner) {
  auto file = vorlin::platform_file::open_existing(path.c_str(), vorlin::platform_file::access::read_only);
  if (!file) return "cannot open " + path;
  bytes start;
  if (auto problem = read_at(*file, 0, 4, "banner's magic", start); !problem.empty()) return problem;
  if (std::equal(start.begin(), start.end(), banner_magic.begin())) {
    found_where = "banner file " + path;
    return read_at(*file, 0, banner_size, "banner", banner);
  }
  bytes header;
  if (auto problem = read_at(*file, 0, disc_header_size, "disc header", header); !problem.empty())
    return problem;
  if (vorlin::load_be32(&header[disc_magic.offset]) != disc_magic.number)
    return path + " is neither a banner file nor a console disc image";
  const std::uint32_t fst_offset = vorlin::load_be32(&header[fst_offset_at]);
  const std::uint32_t fst_size = vorlin::load_be32(&header[fst_size_at]);
  if (fst_size > largest_plausible_fst_size) return "the disc header's FST size is implausible";
  bytes fst;
  if (auto problem = read_at(*file, fst_offset, fst_size, "FST", fst); !problem.empty()) return problem;
  banner_entry entry;
  if (auto problem = find_banner_entry(fst, entry); !problem.empty()) return problem;
  if (entry.length != banner_size)
    return "opening.bnr is " + std::to_string(entry.length) + " bytes, not " + std::to_string(banner_size);
  char where[64];
  std::snprintf(where, sizeof where, "opening.bnr at 0x%X, %u bytes", entry.offset, entry.length);
  found_where = where;
  if (auto problem = read_at(*file, entry.offset, entry.length, "banner", banner); !problem.empty())
    return problem;
  if (!std::equal(banner_magic.begin(), banner_magic.end(), banner.begin()))
    return "opening.bnr does not begin with " + std::string(banner_magic);
  return {};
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
      const std::size_t at = layout::banner_picture_offset + layout::banner_pixel_offset(bx, by);
      picture.pixels[std::size_t{y} * picture.width + x] =
          vorlin::rgba8_from_rgb5a3(vorlin::load_be16(&banner[at]));
    }
  }
  return picture;
}

// A text field's name as shown: "short_game_name" becomes "short game name".
std::string shown_name(const layout::field& text) {
  std::string name(text.name);
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

std::string shown_text(const bytes& banner, const layout::field& text) {
  std::string out;
  for (std::size_t i = text.offset; i < text.end() && banner[i] != 0; ++i) {
    if (banner[i] == '\n') out += "\\n";
    else out.push_back(static_cast<char>(banner[i]));
  }
  return out;
}

int fail(const std::string& message) {
  std::printf("vorlin-banner-png: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t scale = 1;
  int first = 1;
  if (argc == 5 && std::string(argv[1]) == "--scale") {
    const long value = std::strtol(argv[2], nullptr, 10);
    if (value < 1 || value > 64) return fail("the scale is a whole number from 1 to 64");
    scale = static_cast<std::uint32_t>(value);
    first = 3;
  } else if (argc != 3) {
    std::printf("usage: vorlin-banner-png [--scale N] INPUT OUTPUT.png\n");
    return 1;
  }
  const std::string input = argv[first];
  const std::string output = argv[first + 1];
  std::string found_where;
  bytes banner;
  if (auto problem = read_banner(input, found_where, banner); !problem.empty()) return fail(problem);
  std::printf("%s\n", found_where.c_str());
  for (const layout::field& text : layout::banner_fields) {
    if (text.kind != layout::field_kind::ended_text) continue;  // the five texts
    std::printf("%s: %s\n", shown_name(text).c_str(), shown_text(banner, text).c_str());
  }
  if (auto problem = vorlin::write_png(output, decode_picture(banner, scale)); !problem.empty())
    return fail(problem);
  std::printf("wrote %s (%u x %u)\n", output.c_str(), banner_width * scale, banner_height * scale);
  return 0;
}
