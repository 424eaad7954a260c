#pragma once
// The patcher's last word before it writes: a disc that the console would
// not boot is refused, with its one line, and the image stays as it was.
// Runs after the "DOL Sectors" lines, on what measure_dol found.

#include <cstdio>

#include "iso/measure_dol.h"
#include "iso/read_boot_catalog.h"

namespace vorlin {

// Printed as a line when the catalog sector, or the DOL's sectors as the new
// count covers them, lie past the end of a console disc: the drive cannot
// read there.
inline constexpr const char* beyond_disc_end =
    "Boot catalog or DOL lies past the end of a console disc ... aborting";

// True, after printing one line, when the console could not boot the disc:
// first where the catalog and the DOL lie, then the apploader's tests of the
// DOL header against the DOL size that the count gives.
bool refuse_unbootable_disc(const boot_catalog& catalog, const dol_measure& dol, std::FILE* out);

}  // namespace vorlin
