/*
 * Checks the values of the identity options one by one, compares the choices that can contradict
 * each other, and lays them over the standard boot identity. The checks share helpers that return
 * an empty text or one message, which starts with the option's name. The two region warnings only
 * return a text, and id_letter_warning stays silent where region_disagreement has spoken.
 * identity_from checks nothing itself, so the checks have to come before it.
 */
#include "mkdisc/identity_options.h"

#include <algorithm>

#include "base/hex_text.h"
#include "disc/region.h"

namespace vorlin {

namespace {

// A byte from 0x80 up fails whether char is signed (it is then negative) or not (it is then above
// 0x7E).
bool is_printable(char c) { return c >= 0x20 && c <= 0x7E; }
bool is_code_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Appended piece by piece: GCC 12 at -O3 takes "\"" + std::string(...) for an
// overlapping copy (-Wrestrict).
std::string quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result += '"';
  result += text;
  result += '"';
  return result;
}

// The first character that may not stand in the text, as a message.
std::string unprintable_in(std::string_view option, std::string_view text, bool line_feeds) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_printable(c) || (line_feeds && c == '\n')) continue;
    // Characters are counted from 1 in the message: a tab after one letter is character 2.
    return std::string(option) + ": character " + std::to_string(i + 1) + " is byte " +
           prefixed_hex(static_cast<unsigned char>(c), 2) +
           "; only printable ASCII characters" + (line_feeds ? " and line feeds" : "") +
           " are allowed";
  }
  return {};
}

// Length and characters share one message, since it states the whole rule; lower-case letters are
// refused, not converted.
std::string check_code(std::string_view option, std::string_view code, std::size_t size,
                       std::string_view what) {
  if (code.size() != size || !std::all_of(code.begin(), code.end(), is_code_character)) {
    return std::string(option) + ": " + quoted(code) + " is not a " + std::string(what) +
           ": exactly " + std::to_string(size) + " upper-case letters or digits (A-Z, 0-9)";
  }
  return {};
}

// A name the banner holds in one field of `limit` characters: `what` names
// it in the message for an empty one, `field` names the field that bounds it.
std::string check_name(std::string_view option, std::string_view name, std::string_view what,
                       std::string_view field, std::size_t limit) {
  if (name.empty()) return std::string(option) + ": the " + std::string(what) + " is empty";
  // The length is tested before the characters, so a name that is both too long and unprintable
  // gets the message on its length. Exactly `limit` characters still fit.
  if (name.size() > limit) {
    return std::string(option) + ": " + quoted(name) + " is " + std::to_string(name.size()) +
           " characters; the banner's " + std::string(field) + " holds at most " + std::to_string(limit);
  }
  return unprintable_in(option, name, false);
}

}  // namespace

std::string check_title(std::string_view title) {
  return check_name("--title", title, "title", "short game name", title_limit);
}

std::string check_maker_name(std::string_view name) {
  return check_name("--maker-name", name, "maker name", "short maker name", maker_name_limit);
}

std::string check_long_maker_name(std::string_view name) {
  return check_name("--long-maker-name", name, "maker name", "long maker name", long_maker_name_limit);
}

std::string check_game_id(std::string_view id) {
  return check_code("--game-id", id, layout::game_code_size, "game ID");
}

std::string check_maker(std::string_view maker) {
  return check_code("--maker", maker, layout::maker_code_size, "maker code");
}

// An empty description passes, unlike an empty name.
std::string check_description(std::string_view description) {
  if (description.size() > description_limit) {
    return "--description: the text is " + std::to_string(description.size()) +
           " bytes; the banner's description holds at most " + std::to_string(description_limit);
  }
  return unprintable_in("--description", description, true);
}

std::optional<disc_region> region_named(std::string_view name) { return region_of_option(name); }

std::optional<std::string> region_disagreement(const identity_choice& choice) {
  if (!choice.game_id || choice.game_id->empty() || !choice.region) return std::nullopt;
  const char letter = choice.game_id->back();
  const std::optional<disc_region> by_letter = region_of_id_letter(letter);
  // Where region_of_id_letter gives nothing, this stays silent and id_letter_warning may still
  // speak.
  if (!by_letter || *by_letter == *choice.region) return std::nullopt;
  const region_names& chosen = names_of(*choice.region);
  const std::string lettered = names_of(*by_letter).name;
  return "game ID " + *choice.game_id + " ends in " + letter + ", the region letter of " + lettered +
         ", but --region makes the disc " + chosen.name + " (country code " +
         std::to_string(chosen.country_code) + "): tools that go by the game ID will take it for " +
         lettered;
}

std::optional<std::string> id_letter_warning(const identity_choice& choice, std::uint32_t country_code) {
  if (!choice.game_id || choice.game_id->empty() || region_disagreement(choice)) return std::nullopt;
  // A country code that names no region leaves nothing to compare the letter with.
  const std::optional<disc_region> disc = region_of_country_code(country_code);
  if (!disc) return std::nullopt;
  const char letter = choice.game_id->back();
  const std::optional<id_letter_regions> row = regions_of_id_letter(letter);
  if (row && id_letter_fits(*row, *disc)) return std::nullopt;
  const std::string verdict = ": Dolphin's verify will report that the region code does not match the game ID";
  const std::string start = "game ID " + *choice.game_id + " ends in " + letter;
  if (!row) return start + ", which is no region's letter" + verdict;
  // Lists the letter's regions in region_table's order, joined by "and": two come out as "X and
  // Y".
  std::string regions;
  for (const region_names& names : region_table) {
    if (!id_letter_fits(*row, names.region)) continue;
    regions += regions.empty() ? "" : " and ";
    regions += names.name;
  }
  const region_names& names = names_of(*disc);
  return start + ", a letter of " + regions + ", but the disc is " + names.name + " (country code " +
         std::to_string(names.country_code) + ")" + verdict;
}

// The order of the steps decides which choice wins where two fill the same field. banner_path is
// not read here, since the picture comes in ready-made.
boot_identity identity_from(const identity_choice& choice, const banner_picture_bytes& picture) {
  boot_identity identity = standard_boot_identity();
  identity.picture = picture;
  if (choice.title) {
    identity.game_name = *choice.title;
    identity.short_game_name = *choice.title;
    identity.long_game_name = *choice.title;
  }
  if (choice.region) {
    identity.country_code = names_of(*choice.region).country_code;
    // Without an ID of the user's, the standard one with the region's letter.
    identity.game_code.back() = names_of(*choice.region).id_letter;
  }
  // Replaces the whole code, the letter set from --region included, while country_code keeps the
  // region chosen; this is how the two can come to disagree.
  if (choice.game_id) identity.game_code = *choice.game_id;
  if (choice.maker) identity.maker_code = *choice.maker;
  if (choice.maker_name) {
    identity.short_maker_name = *choice.maker_name;
    identity.long_maker_name = *choice.maker_name;
  }
  // Comes after --maker-name, which fills both fields, so that the name given for the long one
  // wins; given alone, it leaves the short field at its standard value.
  if (choice.long_maker_name) identity.long_maker_name = *choice.long_maker_name;
  if (choice.description) identity.description = *choice.description;
  return identity;
}

}  // namespace vorlin
