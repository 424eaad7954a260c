#pragma once
// The ISO 9660 volume just written to the disc file, read back as any
// reader of the disc will see it.

#include <string>

#include "disc/iso9660_volume.h"

namespace vorlin {

enum class read_back { tree_only, whole_volume };

// `fd` holds the image from offset 0. `tree_only` reads only the places of
// the tree (read_iso_tree), for an image whose files are not yet in place;
// `whole_volume` reads every sector that no file claims as well
// (read_iso_volume). Empty text on success, otherwise "cannot read back the
// ISO 9660 image: ...", with the system's reason for a read that failed.
std::string read_back_volume(int fd, read_back what, iso_volume& out);

}  // namespace vorlin
