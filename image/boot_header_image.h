#pragma once
// The 32 KiB boot header image that the patcher writes over an ISO's system
// area: disc header, bi2, apploader header and body, FST and banner. It is
// assembled when the tool is built and never changes while it runs.

#include <array>
#include <cstdint>

#include "disc/console_disc.h"

namespace vorlin {

extern const std::array<std::uint8_t, boot_area_size> boot_header_image;

}  // namespace vorlin
