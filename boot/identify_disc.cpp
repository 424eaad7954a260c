#include "boot/identify_disc.h"

#include <string_view>

#include "disc/boot_area.h"

namespace vorlin {

disc_identity identity_of(std::span<const std::uint8_t, boot_area_size> area) {
  const boot_identity read = read_boot_identity(area);
  const std::string codes = read.game_code + read.maker_code;
  disc_identity identity;
  identity.game_id = std::string(std::string_view(codes).substr(0, codes.find('\0')));
  identity.title = read.game_name;
  identity.country_code = read.country_code;
  return identity;
}

}  // namespace vorlin
