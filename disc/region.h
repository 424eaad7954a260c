#pragma once
// The console's three regions and every name each goes by: bi2's country
// code, the letter that ends the game code, the name the reports print and
// the value of vorlin-mkdisc's --region. One row per region, so that no two
// places can disagree on which letter or code belongs to which name; the
// rows stand in the order in which --region's values are listed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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
    {disc_region::ntsc_u, 1, 'E', "NTSC-U", "ntsc-u"},
    {disc_region::ntsc_j, 0, 'J', "NTSC-J", "ntsc-j"},
    {disc_region::pal, 2, 'P', "PAL", "pal"},
}};

// The values --region takes, for its help and its refusal: "ntsc-u, ntsc-j
// or pal".
std::string region_option_list();

const region_names& names_of(disc_region region);

// The region whose country code, ID letter or option value it is; nothing
// for any other.
std::optional<disc_region> region_of_country_code(std::uint32_t country_code);
std::optional<disc_region> region_of_id_letter(char letter);
std::optional<disc_region> region_of_option(std::string_view option);

// The regions whose discs may carry a game code ending in a letter without
// the console's tools finding the two at odds: each region's own letter, and
// the letters of its countries (D for Germany, U for Australia, K for Korea,
// ...), as Dolphin's verify accepts them. A letter in no row, and every
// digit, belongs to no region.
struct id_letter_regions {
  char letter;
  bool ntsc_j;
  bool ntsc_u;
  bool pal;
};

inline constexpr std::array<id_letter_regions, 22> id_letter_table = {{
    {'B', false, true, false}, {'D', false, false, true}, {'E', false, true, false}, {'F', false, false, true},
    {'H', false, false, true}, {'I', false, false, true}, {'J', true, false, false}, {'K', true, false, false},
    {'L', false, false, true}, {'M', false, false, true}, {'N', false, true, false}, {'P', false, false, true},
    {'Q', true, false, false}, {'R', false, false, true}, {'S', false, false, true}, {'T', true, false, false},
    {'U', false, false, true}, {'V', false, false, true}, {'W', true, false, true},  {'X', false, true, true},
    {'Y', false, true, true},  {'Z', false, true, true},
}};

// The row of a game code's last letter; nothing for a letter of no region.
std::optional<id_letter_regions> regions_of_id_letter(char letter);
bool id_letter_fits(const id_letter_regions& row, disc_region region);

// "NTSC-J", "NTSC-U" or "PAL" for country codes 0, 1 and 2, else "unknown".
const char* region_name(std::uint32_t country_code);

}  // namespace vorlin
