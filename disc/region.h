#pragma once
// The console's three regions and every name each goes by: bi2's country
// code, the letter that ends the game code, the name the reports print and
// the value of vorlin-mkdisc's --region. One row per region, so that no two
// places can disagree on which letter or code belongs to which name.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlin {

enum class disc_region { ntsc_j, ntsc_u, pal };

struct region_names {
  disc_region region;
  std::uint32_t country_code;  // bi2's word at 0x18
  char id_letter;              // the game code's fourth character
  const char* name;            // as the reports print it
  const char* option;          // as --region takes it
};

inline constexpr std::array<region_names, 3> region_table = {{
    {disc_region::ntsc_j, 0, 'J', "NTSC-J", "ntsc-j"},
    {disc_region::ntsc_u, 1, 'E', "NTSC-U", "ntsc-u"},
    {disc_region::pal, 2, 'P', "PAL", "pal"},
}};

const region_names& names_of(disc_region region);

// The region whose country code, ID letter or option value it is; nothing
// for any other.
std::optional<disc_region> region_of_country_code(std::uint32_t country_code);
std::optional<disc_region> region_of_id_letter(char letter);
std::optional<disc_region> region_of_option(std::string_view option);

// "NTSC-J", "NTSC-U" or "PAL" for country codes 0, 1 and 2, else "unknown".
const char* region_name(std::uint32_t country_code);

}  // namespace vorlin
