#pragma once
// Seed inputs of the fuzz targets, built from the test fixtures.

#include <cstdint>
#include <vector>

namespace vorlin::fuzz {

using input = std::vector<std::uint8_t>;

// DOL files: well formed ones and one of each kind of fault.
std::vector<input> check_dol_seeds();

// An options byte (see options_from_byte) followed by a small El Torito image.
std::vector<input> patch_iso_seeds();

}  // namespace vorlin::fuzz
