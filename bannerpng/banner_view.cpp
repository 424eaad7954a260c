/*
 * Turns a banner's raw bytes into an enlarged RGBA picture and labelled lines of text. Both
 * functions take their positions from the layout and index the span directly, so the caller must
 * pass a whole banner. They share no state and may be called in either order.
 */
#include "bannerpng/banner_view.h"

#include <algorithm>

#include "base/endian.h"
#include "disc/banner_layout.h"
#include "disc/rgb5a3.h"

namespace vorlin {

namespace {

// A text field's name as shown: "short_game_name" becomes "short game name".
std::string shown_name(const layout::field& text) {
  std::string name(text.name);
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

std::string shown_text(std::span<const std::uint8_t> banner, const layout::field& text) {
  std::string out;
  // Ends at the first zero byte or the field's end, so a text that fills its field needs no
  // terminator.
  for (std::size_t i = text.offset; i < text.end() && banner[i] != 0; ++i) {
    if (banner[i] == '\n') out += "\\n";
    else out.push_back(static_cast<char>(banner[i]));
  }
  return out;
}

}  // namespace

rgba_picture banner_picture(std::span<const std::uint8_t> banner, std::uint32_t scale) {
  rgba_picture picture;
  picture.width = static_cast<std::uint32_t>(layout::banner_width) * scale;
  picture.height = static_cast<std::uint32_t>(layout::banner_height) * scale;
  picture.pixels.resize(std::size_t{picture.width} * picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      // Dividing by the scale repeats each source pixel: at scale 4, x 0 to 3 read column 0 and x
      // 383 reads column 95.
      const std::size_t at = layout::banner_picture_offset + layout::banner_pixel_offset(x / scale, y / scale);
      picture.pixels[std::size_t{y} * picture.width + x] = rgba8_from_rgb5a3(load_be16(&banner[at]));
    }
  }
  return picture;
}

std::string banner_text_lines(std::span<const std::uint8_t> banner) {
  std::string lines;
  for (const layout::field& text : layout::banner_fields) {
    if (text.kind != layout::field_kind::ended_text) continue;  // the five texts
    lines += shown_name(text) + ": " + shown_text(banner, text) + "\n";
  }
  return lines;
}

}  // namespace vorlin
