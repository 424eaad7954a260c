#pragma once
// The FST of a disc that vorlin-mkdisc makes, from its ISO 9660 volume as
// written: every file and folder of the tree at the bytes ISO 9660 gives it,
// the banner opening.bnr in the boot area, and a folder whose files cover
// the volume's own structures, so that the console's disc tools, which copy
// or scrub a disc by its FST, keep the disc whole for PCs and for the boot.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disc/iso9660_volume.h"
#include "mkdisc/fst_name.h"

namespace vorlin {

// The folder at the FST's root that holds the volume's structures.
inline constexpr std::string_view structures_folder_name = "iso9660-structures";

// A file or folder whose name is beyond ASCII, by its Rock Ridge path.
struct name_beyond_ascii {
  std::string path;
  fst_name name;
};

struct disc_file_table {
  std::vector<std::uint8_t> fst;
  std::uint32_t dol_offset = 0;
  std::size_t files = 0;    // file entries, opening.bnr and the structures included
  std::size_t folders = 0;  // directory entries other than the root
  std::vector<name_beyond_ascii> names_beyond_ascii;  // ordered by path
};

// `dol_name` is the DOL's name at the volume's root. Empty text on success;
// otherwise why the disc can have no such FST, such as two names of a
// folder that would be one in it (fst_name.h).
std::string build_disc_file_table(const iso_volume& volume, const std::string& dol_name, disc_file_table& out);

}  // namespace vorlin
