#include "mkdisc/planned_boot_area.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "image/boot_header_image.h"
#include "mkdisc/banner_picture.h"

namespace vorlin {

namespace {

// An identity whose block holds nothing but zeros and the standard block's
// bytes is refused, since it would read like the standard block cut short.
// Only a field that can shrink to zeros does that: a text that begins the
// standard one, a picture that is the standard one but for pixels of zero,
// or country code 0 in place of 1. The first such is named.
std::string like_a_cut_short_area(const boot_identity& identity,
                                  const banner_picture_bytes& standard_picture) {
  const boot_identity standard = standard_boot_identity();
  const auto refusal = [](const char* option, const char* what) {
    return std::string(option) + ": a disc with the standard identity and a " + what +
           " that begins the standard one would read like a boot area cut short; choose another " +
           what;
  };
  if (identity.short_maker_name != standard.short_maker_name) return refusal("--maker-name", "maker name");
  if (identity.long_maker_name != standard.long_maker_name) return refusal("--long-maker-name", "maker name");
  if (identity.picture != standard_picture)
    return "--banner: a disc with the standard identity and the standard picture with pixels of zero "
           "in it would read like a boot area cut short; choose another picture";
  if (identity.country_code != standard.country_code)
    return "--region: a disc with the standard identity and game ID but country code " +
           std::to_string(identity.country_code) +
           " would read like a boot area cut short; choose another game ID";
  return refusal("--description", "description");
}

banner_picture_bytes standard_picture() {
  banner_picture_bytes picture{};
  const auto from = std::span<const std::uint8_t>(boot_header_image)
                        .subspan(layout::banner_region.offset + layout::banner_picture_offset,
                                 picture.size());
  std::copy(from.begin(), from.end(), picture.begin());
  return picture;
}

}  // namespace

std::string checked_identity(const identity_choice& choice) {
  // In the order the first problem is told.
  struct text_field {
    const std::optional<std::string>& value;
    std::string (*check)(std::string_view);
  };
  const text_field fields[] = {
      {choice.title, check_title},
      {choice.game_id, check_game_id},
      {choice.maker, check_maker},
      {choice.maker_name, check_maker_name},
      {choice.long_maker_name, check_long_maker_name},
      {choice.description, check_description},
  };
  for (const text_field& field : fields) {
    if (!field.value) continue;
    if (auto problem = field.check(*field.value); !problem.empty()) return problem;
  }
  return {};
}

std::string plan_boot_area(const identity_choice& choice, boot_identity& identity, boot_area_bytes& area) {
  banner_picture_bytes picture = standard_picture();
  if (choice.banner_path) {
    if (auto problem = banner_picture_from_png(*choice.banner_path, picture); !problem.empty()) return problem;
  }
  identity = identity_from(choice, picture);
  if (auto problem = assemble_boot_area(identity, apploader_body_of(boot_header_image), area); !problem.empty())
    return "the identity does not fit the boot area: " + problem;
  if (area != boot_header_image && holds_only_bytes_of(area, boot_header_image))
    return like_a_cut_short_area(identity, standard_picture());
  return {};
}

}  // namespace vorlin
