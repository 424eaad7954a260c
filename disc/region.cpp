/*
 * Looks regions up by scanning the header's two small constant tables from the front. Lookups from
 * a code, letter or option share region_where, which turns a missing row into an empty optional,
 * while names_of goes the other way, from region to row. A game code's letter is judged in two
 * steps: regions_of_id_letter fetches a copy of its row, and id_letter_fits reads one region's
 * flag from it.
 */
#include "disc/region.h"

#include <algorithm>

namespace vorlin {

namespace {

template <typename Matches>
std::optional<disc_region> region_where(Matches matches) {
  const auto row = std::find_if(region_table.begin(), region_table.end(), matches);
  if (row == region_table.end()) return std::nullopt;
  return row->region;
}

}  // namespace

const region_names& names_of(disc_region region) {
  // The search result is dereferenced unchecked, so every enumerator must keep a row in
  // region_table.
  return *std::find_if(region_table.begin(), region_table.end(),
                       [&](const region_names& row) { return row.region == region; });
}

std::optional<disc_region> region_of_country_code(std::uint32_t country_code) {
  return region_where([&](const region_names& row) { return row.country_code == country_code; });
}

std::optional<disc_region> region_of_id_letter(char letter) {
  return region_where([&](const region_names& row) { return row.id_letter == letter; });
}

std::string region_option_list() {
  std::string list;
  for (std::size_t i = 0; i < region_table.size(); ++i) {
    // The separator goes in before its entry: with three rows, i = 1 adds ", " and i = 2, the
    // last, adds " or ".
    if (i > 0) list += i + 1 == region_table.size() ? " or " : ", ";
    list += region_table[i].option;
  }
  return list;
}

std::optional<disc_region> region_of_option(std::string_view option) {
  return region_where([&](const region_names& row) { return std::string_view(row.option) == option; });
}

std::optional<id_letter_regions> regions_of_id_letter(char letter) {
  const auto row = std::find_if(id_letter_table.begin(), id_letter_table.end(),
                                [&](const id_letter_regions& r) { return r.letter == letter; });
  if (row == id_letter_table.end()) return std::nullopt;
  return *row;
}

bool id_letter_fits(const id_letter_regions& row, disc_region region) {
  switch (region) {
    case disc_region::ntsc_j: return row.ntsc_j;
    case disc_region::ntsc_u: return row.ntsc_u;
    case disc_region::pal: return row.pal;
  }
  // Reached only by a value that is none of the enumerators.
  return false;
}

const char* region_name(std::uint32_t country_code) {
  const std::optional<disc_region> region = region_of_country_code(country_code);
  return region ? names_of(*region).name : "unknown";
}

}  // namespace vorlin
