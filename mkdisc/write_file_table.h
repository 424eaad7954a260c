#pragma once
// Reads the ISO 9660 image just written back from the disc file, builds its
// FST (disc_file_table.h) and writes it right behind the image, inside the
// disc's padding, where no PC's reader looks.

#include <cstdint>
#include <string>
#include <vector>

#include "disc/boot_layout.h"
#include "disc/iso9660_volume.h"
#include "mkdisc/disc_file_table.h"

namespace vorlin {

struct written_file_table {
  layout::file_table_fields fields;  // for the disc header
  std::vector<dropped_node> dropped;  // names of the tree that the FST cannot hold
  std::vector<name_beyond_ascii> names_beyond_ascii;
};

// `fd` holds the image from offset 0; `disc_size` is the disc's length, which
// the FST must not pass. Empty text on success.
std::string write_file_table(int fd, const std::string& dol_name, std::int64_t disc_size,
                             written_file_table& out);

}  // namespace vorlin
