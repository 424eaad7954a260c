#pragma once
// What the console's menu shows of a banner: its 96 x 32 picture, decoded
// from the RGB5A3 tiles, and its five texts.

#include <cstdint>
#include <span>
#include <string>

#include "image/png_file.h"

namespace vorlin {

// The picture enlarged `scale` times: each pixel a square of scale x scale.
rgba_picture banner_picture(std::span<const std::uint8_t> banner, std::uint32_t scale);

// One line for each text, "short game name: TEXT", a line feed in a text
// shown as \n.
std::string banner_text_lines(std::span<const std::uint8_t> banner);

}  // namespace vorlin
