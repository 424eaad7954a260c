#pragma once
// What the console's disc tools would keep of a disc. Tools that copy a disc
// to a smaller container (CISO, RVZ) or scrub it keep the boot area, the DOL
// that the disc header names and the files of its FST, and drop every other
// byte. A disc whose FST does not name its boot catalog and its ISO 9660
// files comes out of them without either: PCs lose the files and the
// apploader, which finds the DOL through the catalog, stops the console.

#include <optional>
#include <string>

#include "bootsim/disc_reader.h"

namespace vorlin {

// The warning for a patched disc whose FST leaves out its boot catalog or
// ISO 9660 files; nothing when the FST names them all.
std::optional<std::string> console_tools_warning(disc_reader& disc);

}  // namespace vorlin
