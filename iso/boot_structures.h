#pragma once
// What the console boots a disc by, read and checked with their lines: the
// El Torito boot record and catalog, the DOL's measure, and the refusals of
// a disc the console would stop on. Both a patch and the check of a disc
// patched before rest on it. Reads only.

#include <cstdio>
#include <optional>

#include "base/platform_file.h"
#include "iso/measure_dol.h"
#include "iso/read_boot_catalog.h"

namespace vorlin {

struct boot_structures {
  boot_catalog catalog;
  dol_measure dol;  // its sector count is the one the catalog must record
};

// Prints the information lines from the "Boot Record Information" to the
// "DOL Sectors" line; at the first fault prints its one message as well and
// returns empty.
std::optional<boot_structures> read_boot_structures(platform_file& image, std::FILE* out);

}  // namespace vorlin
