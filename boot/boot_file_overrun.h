#pragma once
// On a patched disc, the DOL is the boot file that the ISO 9660 directory
// records at the catalog's load RBA. A DOL cut short of its segments' end
// (packed programs often are) gets, when the apploader reads those
// segments, whatever lies behind the file on the disc: the zeros that pad
// its last sector, the next file's bytes, or space no file records. The
// judgement warns of it and says which.

#include <optional>
#include <string>

#include "boot/judge.h"
#include "bootsim/disc_reader.h"

namespace vorlin {

// Empty when the directory records no file at the DOL's place, or the file
// holds every byte of the segments, or the ISO 9660 tree cannot be read
// whole (a damaged tree names nothing for certain).
std::optional<std::string> boot_file_overrun(disc_reader& disc, const dol_on_disc& dol);

}  // namespace vorlin
