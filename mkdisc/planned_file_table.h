#pragma once
// The console's FST of a disc, told from the scanned inputs before the ISO
// 9660 image is laid out: every file and folder that it will name, beside
// the program, the banner and the fewest runs of the volume's own
// structures that any image has. A tree whose FST is too large even so, or
// whose root takes a name that the FST keeps for itself, is refused before
// libisofs writes anything; the FST of the written image is checked again
// once it is read back.

#include <cstdint>
#include <string>
#include <vector>

#include "mkdisc/disc_file_table.h"
#include "mkdisc/input_scan.h"

namespace vorlin {

// Empty text when the inputs, with the DOL `dol_name` at the root, make an
// FST that the console can hold; otherwise the one message that refuses them.
std::string check_planned_file_table(const std::vector<scanned_input>& inputs, const std::string& dol_name);

}  // namespace vorlin
