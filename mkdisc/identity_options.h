#pragma once
// The identity options of vorlin-mkdisc, each checked against the field it
// fills: --title, --game-id, --maker, --maker-name, --long-maker-name,
// --region, --banner and --description. Every check returns an empty text
// when the value fits, otherwise the one message that says why not.

#include <optional>
#include <string>
#include <string_view>

#include "disc/boot_area.h"
#include "disc/region.h"

namespace vorlin {

// The title goes into the disc header's game name and both of the banner's
// game names; the banner's short name is the smallest field.
inline constexpr std::size_t title_limit = layout::short_game_name_size - 1;       // 31
inline constexpr std::size_t description_limit = layout::description_size - 1;    // 127
// The maker name goes into both of the banner's maker names, as the title
// into both game names; the long one may be set on its own.
inline constexpr std::size_t maker_name_limit = layout::short_maker_name_size - 1;      // 31
inline constexpr std::size_t long_maker_name_limit = layout::long_maker_name_size - 1;  // 63

struct identity_choice {
  std::optional<std::string> title;
  std::optional<std::string> game_id;
  std::optional<std::string> maker;
  std::optional<std::string> maker_name;
  std::optional<std::string> long_maker_name;
  std::optional<disc_region> region;
  std::optional<std::string> description;
  std::optional<std::string> banner_path;
};

std::string check_title(std::string_view title);
std::string check_game_id(std::string_view id);
std::string check_maker(std::string_view maker);
std::string check_maker_name(std::string_view name);
std::string check_long_maker_name(std::string_view name);
std::string check_description(std::string_view description);
// The --region value: "ntsc-u", "ntsc-j" or "pal".
std::optional<disc_region> region_named(std::string_view name);

// Where --game-id ends in one region's letter and --region names another:
// readers that go by the ID and readers that go by bi2 would name different
// regions. The warning's text, or nothing.
std::optional<std::string> region_disagreement(const identity_choice& choice);

// Where --game-id ends in a letter that no region has, or one whose regions
// do not include the disc's (`country_code`, bi2's), and the disagreement
// above does not already say so: Dolphin's verify would report that "The
// region code does not match the game ID". The warning's text, or nothing.
std::optional<std::string> id_letter_warning(const identity_choice& choice, std::uint32_t country_code);

// The standard identity with the choices laid over it; the picture is
// `picture` (the standard one, or the --banner picture converted). The
// choices must have passed their checks.
boot_identity identity_from(const identity_choice& choice, const banner_picture_bytes& picture);

}  // namespace vorlin
