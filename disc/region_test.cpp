#include "disc/region.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlin {
namespace {

// Each region is found again from every name it goes by, and prints its own.
TEST(RegionTable, EveryNameLeadsBackToItsRegion) {
  struct region_case {
    disc_region region;
    std::uint32_t country_code;
    char id_letter;
    std::string name;
    std::string option;
  };
  const region_case cases[] = {
      {disc_region::ntsc_j, 0, 'J', "NTSC-J", "ntsc-j"},
      {disc_region::ntsc_u, 1, 'E', "NTSC-U", "ntsc-u"},
      {disc_region::pal, 2, 'P', "PAL", "pal"},
  };
  for (const region_case& c : cases) {
    const region_names& names = names_of(c.region);
    EXPECT_EQ(names.country_code, c.country_code) << c.name;
    EXPECT_EQ(names.id_letter, c.id_letter) << c.name;
    EXPECT_EQ(std::string(names.option), c.option) << c.name;
    EXPECT_EQ(region_of_country_code(c.country_code), c.region) << c.name;
    EXPECT_EQ(region_of_id_letter(c.id_letter), c.region) << c.name;
    EXPECT_EQ(region_of_option(c.option), c.region) << c.name;
    EXPECT_EQ(std::string(region_name(c.country_code)), c.name);
  }
}

TEST(RegionTable, WhatNamesNoRegionFindsNone) {
  EXPECT_EQ(region_of_country_code(3), std::nullopt);
  EXPECT_EQ(region_of_country_code(0xFFFFFFFF), std::nullopt);
  EXPECT_EQ(std::string(region_name(3)), "unknown");
  // A letter that is no region's, and a region's letter in lower case.
  EXPECT_EQ(region_of_id_letter('D'), std::nullopt);
  EXPECT_EQ(region_of_id_letter('e'), std::nullopt);
  // The option is taken as written, in lower case, and whole.
  EXPECT_EQ(region_of_option("PAL"), std::nullopt);
  EXPECT_EQ(region_of_option("ntsc"), std::nullopt);
  EXPECT_EQ(region_of_option(""), std::nullopt);
}

}  // namespace
}  // namespace vorlin
