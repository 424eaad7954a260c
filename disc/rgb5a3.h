#pragma once
// RGB5A3, the 16-bit pixel form of the banner: bit 15 set means opaque with
// 5 bits each of red, green and blue; bit 15 clear means translucent with 3
// bits of alpha and 4 bits each of red, green and blue.

#include <cstdint>

namespace vorlin {

struct rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const rgba8&, const rgba8&) = default;
};

// The nearest of the 32 levels to an 8-bit value.
constexpr std::uint16_t level5_from_8(std::uint8_t v) {
  return static_cast<std::uint16_t>((v * 31 + 127) / 255);
}

// Spreads a level over 0 to 255 so that 0 and the top level meet the ends.
constexpr std::uint8_t level8_from_5(std::uint16_t v) {
  return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}
constexpr std::uint8_t level8_from_4(std::uint16_t v) { return static_cast<std::uint8_t>(v * 17); }
constexpr std::uint8_t level8_from_3(std::uint16_t v) {
  return static_cast<std::uint8_t>((v << 5) | (v << 2) | (v >> 1));
}

// An opaque colour in the opaque form.
constexpr std::uint16_t rgb5a3_from_opaque(rgba8 c) {
  return static_cast<std::uint16_t>(0x8000 | (level5_from_8(c.r) << 10) |
                                    (level5_from_8(c.g) << 5) | level5_from_8(c.b));
}

// Any colour: opaque ones in the opaque form, the others in the translucent
// form with the nearest of 8 alpha levels and 16 levels a channel.
constexpr std::uint16_t rgb5a3_from_rgba(rgba8 c) {
  if (c.a == 255) return rgb5a3_from_opaque(c);
  auto level = [](std::uint8_t v, int top) { return static_cast<std::uint16_t>((v * top + 127) / 255); };
  return static_cast<std::uint16_t>((level(c.a, 7) << 12) | (level(c.r, 15) << 8) |
                                    (level(c.g, 15) << 4) | level(c.b, 15));
}

constexpr rgba8 rgba8_from_rgb5a3(std::uint16_t p) {
  if (p & 0x8000) {
    return {level8_from_5((p >> 10) & 31), level8_from_5((p >> 5) & 31), level8_from_5(p & 31),
            255};
  }
  return {level8_from_4((p >> 8) & 15), level8_from_4((p >> 4) & 15), level8_from_4(p & 15),
          level8_from_3((p >> 12) & 7)};
}

static_assert(rgb5a3_from_opaque({255, 255, 255, 255}) == 0xFFFF);
static_assert(rgb5a3_from_opaque({0, 0, 0, 255}) == 0x8000);
static_assert(rgb5a3_from_rgba({255, 0, 0, 255}) == 0xFC00);
static_assert(rgb5a3_from_rgba({255, 255, 255, 0}) == 0x0FFF);
static_assert(rgb5a3_from_rgba({0, 255, 0, 128}) == 0x40F0);
static_assert(rgba8_from_rgb5a3(0xFFFF) == rgba8{255, 255, 255, 255});
static_assert(rgba8_from_rgb5a3(0x7FFF) == rgba8{255, 255, 255, 255});
static_assert(rgba8_from_rgb5a3(0x0000) == rgba8{0, 0, 0, 0});

static_assert(sizeof(rgba8) == 4, "pixels are handed to the PNG library as packed RGBA bytes");

}  // namespace vorlin
